// Shares the status-push slots of one manager among several users: each
// slot counts its users, is enabled in the manager when its first user
// arrives and disabled when its last one leaves, all under one kernel
// mutex. A user may also set the slot's control bit 2 in the endpoint map.
//
// Slot numbers are below 32 (the count vector); the control bit exists for
// the endpoint's 16 slot control registers only. Every operation refuses a
// wrapper whose mutex or counts could not be made (kErrSupportAllocationFailed,
// kErrOutOfMemory) rather than run unserialised.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/kernelMutexCell.h"
#include "support/moduleNew.h"
#include "support/tVector.h"

class tQtmEndpointRegMap;
class tStatusPushMemoryManager;

class tRefCountingStatusPushMemManagerWrapper : public tModuleObject {
 public:
  static constexpr const char* kSource = "tRefCountingStatusPushMemManagerWrapper";
  // Where a control bit on a slot nobody holds is reported (its users
  // compare against the pair).
  static constexpr uint32_t kNotAcquiredLine = 267;
  static constexpr uint32_t kSlotCount = 32;

  // Neither the manager nor the map is owned.
  tRefCountingStatusPushMemManagerWrapper(tStatusPushMemoryManager* manager, tQtmEndpointRegMap* endpoint,
                                          tStatus2& status);
  virtual ~tRefCountingStatusPushMemManagerWrapper() = default;
  tRefCountingStatusPushMemManagerWrapper(const tRefCountingStatusPushMemManagerWrapper&) = delete;
  tRefCountingStatusPushMemManagerWrapper& operator=(const tRefCountingStatusPushMemManagerWrapper&) = delete;

  // 1 when this call enabled the slot (the count also counts an acquire
  // whose enable failed, so that the caller's release undoes it), else 0.
  // counted (may be null) tells whether this call was counted, so that a
  // holder releases only what it holds.
  int32_t acquireSlot(uint32_t slot, tStatus2& status, bool* counted = nullptr);
  // 1 when this call disabled the slot (also when the count was already 0).
  int32_t releaseSlot(uint32_t slot, tStatus2& status);
  // Writes bit 2 of the slot's control register; kErrSlotNotAcquired when
  // nobody holds the slot.
  void setSlotControlBit2(uint32_t slot, tStatus2& status);

  // The users of a slot (0 beyond the table), for diagnostics and tests.
  uint32_t useCount(uint32_t slot);
  // The manager it counts for (not owned).
  tStatusPushMemoryManager* manager() const { return _manager; }

 private:
  bool usable(uint32_t slot, uint32_t limit, tStatus2& status, uint32_t line);

  tStatusPushMemoryManager* _manager;
  tVector<uint32_t> _counts;
  tKernelMutexCell _mutex;
  tQtmEndpointRegMap* _endpoint;
};
