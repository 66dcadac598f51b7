// Lets one user process see a block of driver memory (the status-push
// memory, in practice) so that it reads pushed words without a request:
// the handle shares the page list's block, maps it into the process that
// asks first and remembers that process. Only the owning process gets the
// address and only it can undo the mapping.
//
// State: empty, assigned (block and size), mapped for one process, and
// back to assigned by that process's unmap. Assigning again is refused
// while mapped (the mapping is undone through the block it was made from).
// The handle has no lock; its supervisor serialises the calls.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/tDMAMemory.h"

class tQTM3UserMemoryHandle : public tModuleObject {
 public:
  static constexpr const char* kSource = "tqtm3usermemoryhandle";

  tQTM3UserMemoryHandle() = default;
  // Undoes a mapping the current process owns; the block reference goes
  // with the handle.
  virtual ~tQTM3UserMemoryHandle();
  tQTM3UserMemoryHandle(const tQTM3UserMemoryHandle&) = delete;
  tQTM3UserMemoryHandle& operator=(const tQTM3UserMemoryHandle&) = delete;

  // Shares the page list's block (dropping the one held) and takes its
  // size. kErrNotAllowed while mapped, and nothing changes.
  void assign(tQTM3PageList& pageList, tStatus2& status);
  // The address in the calling process: the owner's mapping again, or a new
  // one that makes the caller the owner. Another process while mapped:
  // kErrUserMemoryOtherProcess; nothing to map: kErrUserMemoryNothingToMap; the
  // mapping failed: kErrUserMemoryMapFailed. Null on any failure.
  void* map(tStatus2& status);
  // True when nothing is mapped afterwards; false (and no code) when the
  // mapping is another process's.
  bool unmap(tStatus2& status);

  void* userAddress() const { return _userAddress; }
  uint64_t ownerProcessId() const { return _ownerProcessId; }
  uint64_t size() const { return _size; }
  const tDMAMemoryBlock& block() const { return _block; }

 private:
  tDMAMemoryBlock _block;
  void* _userAddress = nullptr;
  uint64_t _ownerProcessId = 0;
  uint64_t _size = 0;
};
