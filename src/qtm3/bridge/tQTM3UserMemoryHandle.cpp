#include "qtm3/bridge/tQTM3UserMemoryHandle.h"

#include "hob/process.h"
#include "kernel/mdl.h"
#include "kernel/process.h"
#include "support/status.h"

namespace {

// Into the calling process: cached, wherever the memory manager likes, a
// null result rather than a bug check, normal priority, no execute, and
// read-only: user mode only looks at what the board pushes, and the block
// holds other tasks' slots too.
constexpr ULONG kUserMappingPriority = NormalPagePriority | MdlMappingNoExecute | MdlMappingNoWrite;

}  // namespace

// The block may go with this handle: a mapping left in the owner's process
// would show it freed pages, so it is undone in that process's context.
tQTM3UserMemoryHandle::~tQTM3UserMemoryHandle() {
  if (_userAddress == nullptr) return;
  if (_ownerProcessId == tProcessUtility::getCurrentProcessId()) {
    MmUnmapLockedPages(_userAddress, _block.getMdl());
    return;
  }
  KAPC_STATE attached;
  KeStackAttachProcess(_ownerProcessId, &attached);
  MmUnmapLockedPages(_userAddress, _block.getMdl());
  KeUnstackDetachProcess(&attached);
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
