/*
 * Maps and unmaps a status-push block through a handle the caller owns, keeping no state between
 * calls. mapStatusPush runs the whole sequence: undo the old mapping, check the slot, assign the
 * block, map it, fill the view. Functions that take a status do nothing once it has failed.
 */
#include "supervisors/statusPushUserMapping.h"

#include "hob/process.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "support/status.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "statusPushUserMapping";
}  // namespace

bool mappedByAnotherProcess(const tQTM3UserMemoryHandle& handle) {
  return handle.userAddress() != nullptr && handle.ownerProcessId() != tProcessUtility::getCurrentProcessId();
}

bool unmapOwnMapping(tQTM3UserMemoryHandle& handle, const tMappingRefusal& refusal, tStatus2& status) {
  if (failed(status)) return false;
  bool unmapped = false;
  {
    // The inner scope ends the scratch before status is tested below, so a failure reported by
    // unmap itself is seen there and kErrNotAllowed does not replace it.
    tScratchStatus scratch(status);
    unmapped = handle.unmap(scratch);
  }
  if (!unmapped && !failed(status)) setStatus(status, kErrNotAllowed, refusal.source, refusal.line);
  return unmapped && !failed(status);
}

bool statusPushSlotOffset(tStatusPushMemoryManager* manager, uint32_t slot, uint32_t& offset, tStatus2& status) {
  if (failed(status)) return false;
  if (manager == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  if (slot >= manager->slotCount()) {
    setStatus(status, kErrIndexOutOfRange, tStatusPushMemoryManager::kSource, 332);
    return false;
  }
  // With 8 words per slot, slot 3 starts at 8 x 3 x 4 = 96 bytes.
  offset = manager->wordsPerSlot() * slot * 4;
  return true;
}

bool mapStatusPush(tQTM3UserMemoryHandle& handle, tStatusPushMemoryManager* manager, uint32_t slot,
                   const tMappingRefusal& refusal, tStatusPushView& view, tStatus2& status) {
  if (!unmapOwnMapping(handle, refusal, status)) return false;
  uint32_t offset = 0;
  if (!statusPushSlotOffset(manager, slot, offset, status)) return false;
  if (tQTM3PageList* area = manager->getMemory(slot, status)) handle.assign(*area, status);
  void* address = handle.map(status);
  // The view is written only past this test, so a failed call leaves the caller's view untouched.
  if (failed(status)) return false;
  view.address = reinterpret_cast<uintptr_t>(address);
  view.areaBytes = static_cast<uint32_t>(handle.size());
  view.slotOffset = offset;
  return true;
}

void unmapStatusPush(tQTM3UserMemoryHandle& handle, tStatus2& status) {
  if (failed(status)) return;
  tScratchStatus scratch(status);
  handle.unmap(scratch);
}

}  // namespace nVQTESSL100
