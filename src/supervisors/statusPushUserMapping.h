// The one way a task's supervisor lets the calling process see the board's
// status-push area (the output and input single-point supervisors and the
// Garnet AO bank supervisor each hand it out under a control code of their
// own, with their own parameter-block layout).
//
// Map: a mapping this handle holds is first undone, but only by the
// process that made it (another process's mapping in the way: kErrNotAllowed
// at the caller's source and line, and nothing changes); the slot must lie
// within the manager's slots (kErrIndexOutOfRange, nothing changes); the
// handle then shares the manager's block and maps all of it into the
// calling process, read-only (the handle's codes: kErrUserMemoryOtherProcess,
// kErrUserMemoryNothingToMap, kErrUserMemoryMapFailed).
//
// The mapping lasts until the same process unmaps or maps again, or until
// the handle goes; the handle keeps the block alive meanwhile, and a handle
// that goes while another process maps undoes the mapping in that process's
// context, so no freed page stays visible to user mode.
#pragma once

#include <cstdint>

#include "qtm3/bridge/tQTM3UserMemoryHandle.h"
#include "status/tStatus2.h"

class tStatusPushMemoryManager;

namespace nVQTESSL100 {

struct tStatusPushView {
  uint64_t address = 0;
  uint32_t areaBytes = 0;
  uint32_t slotOffset = 0;
};

// Where a supervisor reports a mapping of another process in its way.
struct tMappingRefusal {
  const char* source;
  uint32_t line;
};

// Whether the handle holds a mapping the calling process did not make.
bool mappedByAnotherProcess(const tQTM3UserMemoryHandle& handle);
// Step 1 alone: true when the handle holds no mapping afterwards; false,
// with kErrNotAllowed at the refusal's place, when another process's
// mapping is in the way.
bool unmapOwnMapping(tQTM3UserMemoryHandle& handle, const tMappingRefusal& refusal, tStatus2& status);
// The slot's byte offset in the area (words per slot x slot x 4); false
// with kErrIndexOutOfRange (the manager's) for a slot beyond its slots, or
// kErrMissingObject without a manager.
bool statusPushSlotOffset(tStatusPushMemoryManager* manager, uint32_t slot, uint32_t& offset, tStatus2& status);
// The whole procedure; true with the view filled.
bool mapStatusPush(tQTM3UserMemoryHandle& handle, tStatusPushMemoryManager* manager, uint32_t slot,
                   const tMappingRefusal& refusal, tStatusPushView& view, tStatus2& status);
// Unmap: only the owning process's mapping goes; anything else changes
// nothing and reports nothing. The handle's report is merged from a scratch.
void unmapStatusPush(tQTM3UserMemoryHandle& handle, tStatus2& status);

}  // namespace nVQTESSL100
