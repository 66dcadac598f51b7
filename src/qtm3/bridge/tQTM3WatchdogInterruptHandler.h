// The board's digital watchdog raises general interrupt source 0 of the
// board-services block. This handler serves the static-digital module's
// watchdog interrupt-handler interface with that source: it binds itself to
// the general dispatcher, switches the source on and off, and when the
// watchdog fires marks every line object that follows the watchdog expired,
// remembering that it fired until the watchdog is rearmed.
//
// The lines: the ports' targets (one per port, handed in at construction)
// and the extra targets of port 0 and of port 1 (handed in later, before
// the handler is attached). The ports' line counts are not lines: they only
// go, with the lists, to the expiry planner when a table is configured.
#pragma once

#include <atomic>
#include <cstdint>

#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "staticdigital/iWatchdogInterruptHandler.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/tVector.h"

// A digital object that follows the watchdog. `expire` runs in interrupt
// dispatch, at DISPATCH level under the controller's and the board-services
// bus's locks: it must only set flags. The others run in callers' threads.
class iWatchdogExpiryTarget {
 public:
  virtual void expire(tStatus2& status) = 0;
  virtual void clearExpiry(tStatus2& status) = 0;
  // The target's lines that an expiry puts into a state, and those of them
  // that it drives.
  virtual void setExpiryMasks(uint32_t affected, uint32_t driven, tStatus2& status) = 0;

 protected:
  ~iWatchdogExpiryTarget() = default;
};

using tWatchdogTargetList = tVector<iWatchdogExpiryTarget*>;
using tWatchdogLineCounts = tVector<uint32_t>;

// `to` := a copy of `from`; false (and `to` possibly partial) when the copy
// could not be had.
template <class T>
bool copyWatchdogList(tVector<T>& to, const tVector<T>& from) {
  to.clear();
  if (!to.reserve(from.size())) return false;
  for (size_t k = 0; k < from.size(); ++k) {
    if (!to.push_back(from[k])) return false;
  }
  return true;
}

// What the handler needs of the watchdog primitive that owns it: the step
// that rearms the watchdog after an expiry.
class iQTM3WatchdogOwner {
 public:
  virtual void resetState(tStatus2& status) = 0;

 protected:
  ~iQTM3WatchdogOwner() = default;
};

// What turns an expiry-state table into the lines' masks (the watchdog
// hardware object): hands each port's masks to its target and to the first
// extra target of that port.
class iWatchdogExpiryPlanner {
 public:
  virtual void applyExpiryMasks(const nVQKAZ000::tWatchdogExpiryEntry* table, uint32_t entryCount,
                                const tWatchdogTargetList& portTargets, const tWatchdogLineCounts& lineCounts,
                                const tWatchdogTargetList& port0Extra, const tWatchdogTargetList& port1Extra,
                                tStatus2& status) = 0;

 protected:
  ~iWatchdogExpiryPlanner() = default;
};

class tQTM3WatchdogInterruptHandler final : public tModuleObject, public nVQKAZ000::iWatchdogInterruptHandler {
 public:
  static constexpr const char* kSource = "tqtm3watchdoginterrupthandler";
  // The general source the watchdog raises.
  static constexpr uint32_t kWatchdogSource = 0;

  // Keeps its own copies of the two lists. A missing dispatcher, owner or
  // planner gives kErrMissingObject; a list that carries a growth failure,
  // or a copy that cannot be made, kErrOutOfMemory.
  tQTM3WatchdogInterruptHandler(tQTM3GeneralInterruptDispatcher* dispatcher, iQTM3WatchdogOwner* owner,
                                const tWatchdogTargetList& portTargets, const tWatchdogLineCounts& lineCounts,
                                iWatchdogExpiryPlanner* planner, tStatus2& status);
  // When attached: disables the source and unbinds, waiting out an
  // interrupt in flight.
  ~tQTM3WatchdogInterruptHandler() override;
  tQTM3WatchdogInterruptHandler(const tQTM3WatchdogInterruptHandler&) = delete;
  tQTM3WatchdogInterruptHandler& operator=(const tQTM3WatchdogInterruptHandler&) = delete;

  // Binds once; a second attach changes nothing.
  void attach(tStatus2& status) override;
  // Unbinds under the board-services bus's lock, so that no interrupt is
  // still inside the handler when it returns; without attach, nothing.
  void detach(tStatus2& status) override;
  // Acknowledges the source, then enables it.
  void enable(tStatus2& status) override;
  void disable(tStatus2& status) override;
  void configure(const nVQKAZ000::tWatchdogExpiryEntry* table, uint32_t entryCount, tStatus2& status) override;
  // When fired: the owner's rearm step; only when that succeeded the fired
  // mark goes and every line's expiry is cleared (each line in a step of its
  // own, so one line's failure does not leave the others expired).
  void rearm(tStatus2& status) override;
  uint32_t hasFired(tStatus2& status) override;

  // Replaces the extra targets of port 0 or 1 with a copy of the list. The
  // interrupt walks these lists, so they are refused with kErrNotAllowed
  // while attached; a port above 1 gives kErrIndexOutOfRange.
  void setExtraTargets(uint32_t port, const tWatchdogTargetList& targets, tStatus2& status);

  bool isAttached() const { return _attached != 0; }

 private:
  // Bound as callback A: the notifier counts the interrupt, nothing more.
  class tCountOnly final : public iQTM3InterruptCallback {
   public:
    void onInterrupt() override {}
  };
  class tOnInterrupt final : public iQTM3InterruptCallback {
   public:
    explicit tOnInterrupt(tQTM3WatchdogInterruptHandler& handler) : _handler(handler) {}
    void onInterrupt() override { _handler.onWatchdogInterrupt(); }

   private:
    tQTM3WatchdogInterruptHandler& _handler;
  };

  // Callback B, under the board-services bus's lock.
  void onWatchdogInterrupt();

  tQTM3GeneralInterruptDispatcher* _dispatcher = nullptr;
  iQTM3WatchdogOwner* _owner = nullptr;
  tWatchdogTargetList _portTargets;
  tWatchdogLineCounts _lineCounts;
  tWatchdogTargetList _extra[2];
  iWatchdogExpiryPlanner* _planner = nullptr;
  std::atomic<uint32_t> _fired{0};
  uint32_t _attached = 0;
  tCountOnly _callbackA;
  tOnInterrupt _callbackB{*this};
};
