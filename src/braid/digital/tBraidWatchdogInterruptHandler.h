// The watchdog interrupt handler of a USB board. The device reports its
// watchdog's expiry as event 1 of its watchdog object (class 1282, object
// 0); the handler subscribes to it while attached and, when it comes, marks
// every line object that follows the watchdog expired and remembers that it
// fired until the watchdog is rearmed. Switching the event source on and
// off are requests of their own (methods 10 and 11).
//
// The lines: the ports' targets (handed in at construction) and the extra
// targets of port 0 (the correlated output's) and of port 1 (the trigger
// routable's), which the board hands in and takes back while the handler
// may be attached. The event arrives on the transport's thread, so the
// extra lists are kept under a lock of the handler's own: a list is never
// replaced while an event walks it. The lock is held only to set flags and
// to copy the lists, never across a request (the operations that make
// requests walk copies), so an event can always get through while the
// caller's thread waits for a reply on the same transport.
#pragma once

#include <atomic>
#include <cstdint>

#include "braidtransport/transport.h"
#include "hob/sync.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "staticdigital/iWatchdogInterruptHandler.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidWatchdogInterruptHandler final : public tModuleObject,
                                             public nVQKAZ000::iWatchdogInterruptHandler,
                                             public nVQBXL100::iEventObserver {
 public:
  static constexpr const char* kSource = "tBraidWatchdogInterruptHandler";
  static constexpr uint16_t kObjectId = 0;
  static constexpr uint16_t kExpiredEvent = 1;
  static constexpr uint8_t kEnableEventMethod = 10;
  static constexpr uint8_t kDisableEventMethod = 11;

  // The transport, event dispatcher and pool are the device's; the owner
  // (the watchdog primitive, whose resetState clears the device's expiry)
  // and the planner (the watchdog hardware) the bundle's; none is owned.
  // Keeps its own copies of the two lists and makes its subscription. A
  // missing owner, planner or event dispatcher gives kErrMissingObject; a
  // list that carries a growth failure, a copy or a lock that cannot be
  // had, kErrOutOfMemory. Without a pool it makes no reserver.
  tBraidWatchdogInterruptHandler(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iEventDispatcher* events,
                                 nVQBXL100::iBTIDPool* pool, iQTM3WatchdogOwner* owner,
                                 iWatchdogExpiryPlanner* planner, const tWatchdogTargetList& portTargets,
                                 const tWatchdogLineCounts& lineCounts, tStatus2& status);
  // When subscribed, unsubscribes (errors dropped): no event reaches the
  // handler once it is gone.
  ~tBraidWatchdogInterruptHandler() override;
  tBraidWatchdogInterruptHandler(const tBraidWatchdogInterruptHandler&) = delete;
  tBraidWatchdogInterruptHandler& operator=(const tBraidWatchdogInterruptHandler&) = delete;

  // Subscribes once; a second attach changes nothing.
  void attach(tStatus2& status) override;
  // Unsubscribes; without attach, nothing.
  void detach(tStatus2& status) override;
  // Methods 10 and 11.
  void enable(tStatus2& status) override;
  void disable(tStatus2& status) override;
  // The planner with the ports' targets and line counts and both extra
  // lists.
  void configure(const nVQKAZ000::tWatchdogExpiryEntry* table, uint32_t entryCount, tStatus2& status) override;
  // When fired: the owner's rearm step (method 15); only when that
  // succeeded every line's expiry is cleared (each line in a step of its
  // own, so one line's failure does not leave the others expired) and the
  // fired mark goes.
  void rearm(tStatus2& status) override;
  uint32_t hasFired(tStatus2& status) override;

  // Replaces the extra targets of port 0 or 1 with a copy of the list
  // (under the lock). A port above 1 gives kErrIndexOutOfRange; a list with
  // a growth failure, or a copy that cannot be made, kErrOutOfMemory and an
  // empty list.
  void setExtraTargets(uint32_t port, const tWatchdogTargetList& targets, tStatus2& status);

  // iEventObserver: event 1 marks every line expired and the handler
  // fired; any other event is left unhandled (0).
  uint32_t onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                         const uint8_t* payload, const uint8_t* payloadEnd, tStatus2& status) override;

  bool isSubscribed() const { return _subscribed != 0; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 private:
  void call(uint8_t methodId, tStatus2& status);
  // The extra lists as they are now, copied under the lock: what walks
  // them while making requests walks the copies, so the lock is never held
  // across a request. A copy that cannot be had gives kErrOutOfMemory.
  bool copyExtraTargets(tWatchdogTargetList (&extra)[2], tStatus2& status) const;

  nVQBXL100::iMessageDispatcher* _transport = nullptr;
  nVQBXL100::iEventDispatcher* _events = nullptr;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  iQTM3WatchdogOwner* _owner = nullptr;
  iWatchdogExpiryPlanner* _planner = nullptr;
  iSync* _lock = nullptr;
  tWatchdogTargetList _portTargets;
  tWatchdogLineCounts _lineCounts;
  tWatchdogTargetList _extra[2];
  std::atomic<uint32_t> _fired{0};
  uint32_t _subscribed = 0;
  nVQBXL100::tEventSubscription _subscription;
};

}  // namespace nVQTESSP100
