#include "supervisors/tParameterBlockValidateHelper.h"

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

}  // namespace nVQTESSL100
