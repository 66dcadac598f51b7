#include "qtm3/bridge/tQTM3UserMemoryHandle.h"

#include "hob/process.h"
#include "kernel/mdl.h"
#include "support/status.h"

namespace {

// Into the calling process: cached, wherever the memory manager likes, a
// null result rather than a bug check, normal priority and no execute.
constexpr ULONG kUserMappingPriority = NormalPagePriority | MdlMappingNoExecute;

}  // namespace

tQTM3UserMemoryHandle::~tQTM3UserMemoryHandle() {
  if (_userAddress != nullptr && _ownerProcessId == tProcessUtility::getCurrentProcessId())
    MmUnmapLockedPages(_userAddress, _block.getMdl());
}

void tQTM3UserMemoryHandle::assign(tQTM3PageList& pageList, tStatus2& status) {
  if (failed(status)) return;
  // The mapping is undone through the MDL it was made from; a new block
  // would leave it in place for good and hand unmap the wrong MDL.
  if (_userAddress != nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  _block.share(pageList.getBlock());
  _size = pageList.getSize();
}

void* tQTM3UserMemoryHandle::map(tStatus2& status) {
  if (failed(status)) return nullptr;
  uint64_t caller = tProcessUtility::getCurrentProcessId();
  if (_userAddress != nullptr) {
    if (caller == _ownerProcessId) return _userAddress;
    setStatus(status, kErrUserMemoryOtherProcess, kSource, __LINE__);
    return nullptr;
  }
  _ownerProcessId = caller;
  if (_size == 0 || _block.isEmpty()) {
    setStatus(status, kErrUserMemoryNothingToMap, kSource, __LINE__);
    return nullptr;
  }
  _userAddress = MmMapLockedPagesSpecifyCache(_block.getMdl(), UserMode, MmCached, nullptr, 0, kUserMappingPriority);
  if (_userAddress == nullptr) setStatus(status, kErrUserMemoryMapFailed, kSource, __LINE__);
  return _userAddress;
}

bool tQTM3UserMemoryHandle::unmap(tStatus2& status) {
  if (failed(status)) return false;
  if (_userAddress == nullptr) return true;
  if (tProcessUtility::getCurrentProcessId() != _ownerProcessId) return false;
  MmUnmapLockedPages(_userAddress, _block.getMdl());
  _userAddress = nullptr;
  _ownerProcessId = 0;
  return true;
}
