/*
 * Checks values taken from or put into control-call parameter blocks. Each check returns at once
 * on a failed status, so calls can be chained and the first error stays. The out region takes its
 * buffer at construction, is filled through data(), and reaches the block when deliver runs on a
 * good status.
 */
#include "supervisors/tParameterBlockValidateHelper.h"

#include "hob/memory.h"
#include "support/status.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kFile = "tParameterBlockValidateHelper";
}  // namespace

void tParameterBlockValidateHelper::checkBlock(const iControlParameterBlock* block, tStatus2& status) {
  if (failed(status)) return;
  if (block == nullptr) setStatus(status, kErrMissingObject, kFile, __LINE__);
}

void tParameterBlockValidateHelper::checkReads(int32_t scratch, tStatus2& status) {
  if (failed(status)) return;
  if (scratch < 0) {
    setStatus(status, scratch, kFile, __LINE__);
  } else if (scratch == kWarnParameterBlockShort) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
  }
}

void tParameterBlockValidateHelper::checkReads(const tStatus2& scratch, tStatus2& status) {
  if (failed(status)) return;
  if (failed(scratch)) {
    mergeStatus(status, scratch);
  } else if (scratch.getCode() == kWarnParameterBlockShort) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
  }
}

const uint8_t* tParameterBlockValidateHelper::dataAfter(const iControlParameterBlock& in, uint32_t offset,
                                                       uint64_t size, tStatus2& status) {
  if (failed(status)) return nullptr;
  // The offset is compared first so that the subtraction cannot wrap. With 16 bytes and offset 12,
  // a size of 4 passes and 5 is refused.
  if (in.getSize() < offset || in.getSize() - offset < size) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
    return nullptr;
  }
  // Never null for a range it grants: an empty range of an empty block is
  // no refusal.
  static constexpr uint8_t kNone = 0;
  return in.getData() != nullptr ? in.getData() + offset : &kNone;
}

tParameterBlockOutRegion::tParameterBlockOutRegion(iControlParameterBlock& out, uint64_t size, tStatus2& status)
    : _out(out) {
  if (failed(status)) return;
  if (out.getSize() < size) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
    return;
  }
  _size = static_cast<uint32_t>(size);
  // An empty region allocates nothing; data() then points at _none and deliver copies no bytes.
  if (_size == 0) return;
  _bytes = static_cast<uint8_t*>(_memNewUsingCRT(_size, kMemNonPaged));
  if (_bytes == nullptr) setStatus(status, kErrOutOfMemory, kFile, __LINE__);
}

tParameterBlockOutRegion::~tParameterBlockOutRegion() { _memDelete(_bytes); }

void tParameterBlockOutRegion::deliver(tStatus2& status) {
  if (failed(status)) return;
  int32_t scratch = 0;
  // A failed write does not end the loop; the shared scratch code is judged once afterwards.
  for (uint32_t i = 0; i < _size; ++i) _out.setU8(_bytes[i], scratch);
  tParameterBlockValidateHelper::checkReads(scratch, status);
}

}  // namespace nVQTESSL100
