// The QTM3's interrupts, from the pushed status block to the primitives.
//
// The endpoint pushes eleven 16-bit status words, one per QTM3 block, into
// the interrupt unit's status block. tQTM3InterruptDispatcher is the proxy's
// handler at byte offset 0 of that block: it hands each non-zero word to the
// dispatcher of its block. A block dispatcher knows the interrupt sources of
// one block (a source is one bit of its word); for each set bit it calls the
// two callbacks that primitives bound to that source, counting each call,
// and acknowledges the source in the block's strobe registers.
//
// Locks: dispatch runs in the deferred routine at DISPATCH level under the
// interrupt controller's spin lock; each block dispatcher takes the spin lock
// of its block's register bus around its sources, so callbacks run under
// both and must not wait or touch pageable memory. Enabling, disabling and
// acknowledging from the primitives take no lock: they are single strobes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "qtm3/engine/registerBus.h"
#include "qtm3/engine/registerMap.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

class tAI;
class tBrdServices;
class tCounter;
class tDI;
class tInTimer;
class tOutTimer;
class tQtmEndpointRegMap;

// What a primitive binds to a source. Runs at DISPATCH level under the
// controller's and the block bus's spin locks: it must not wait, allocate
// pageable memory, or bind or unbind callbacks of the same block through the
// block dispatcher (that takes the lock it runs under).
class iQTM3InterruptCallback {
 public:
  virtual void onInterrupt() = 0;

 protected:
  ~iQTM3InterruptCallback() = default;
};

// How the strobes of one source are written: whole 32-bit values, no soft
// copy. 0 means the block has no such strobe for the source.
struct tQTM3SourceStrobes {
  uint8_t id;            // the bit of the block's status word
  uint8_t control;       // which of the block's registers takes enable and acknowledge
  uint8_t disable;       // which takes the disable strobe
  uint32_t enableValue;  // enable bit and acknowledge bit together
  uint32_t disableValue;
  uint32_t acknowledgeValue;
};

// Where the refusals of one group of sources are reported.
struct tQTM3SourcePlace {
  const char* source;
  uint32_t enableLine;
  uint32_t disableLine;
  uint32_t acknowledgeLine;
};

// One interrupt source: its id and the registers its strobes go to.
class tQTM3InterruptSource {
 public:
  uint32_t id() const { return _strobes != nullptr ? _strobes->id : 0xFFFFFFFFu; }
  uint32_t bit() const { return _bit; }
  const tQTM3SourceStrobes& strobes() const { return *_strobes; }

  // Writes the enable value (which acknowledges a stale event as the source
  // is switched on) or the disable value. A source whose block enables it
  // elsewhere refuses with kErrNotAllowed. Nothing on a failed status.
  void setEnabled(bool enable, tStatus2& status);
  // Writes the acknowledge value; a source without one writes nothing.
  void acknowledge(tStatus2& status);

 private:
  friend class tQTM3InterruptSourceGroup;
  friend class tQTM3BlockInterruptDispatcher;
  const tQTM3SourceStrobes* _strobes = nullptr;
  const tQTM3SourcePlace* _place = nullptr;
  tMapRegister* _control = nullptr;
  tMapRegister* _disable = nullptr;
  uint32_t _bit = 0;
};

// The two callbacks of one source and how often each was called. Primitives
// bind and unbind with atomic exchanges and may read the counts plainly;
// dispatch reads each callback once per event, so a callback can be unbound
// while an interrupt is in flight. To be sure that no call is still running
// in a callback that is about to go away, unbind through the block
// dispatcher, which waits out a dispatch in flight.
class tQTM3InterruptNotifier {
 public:
  tQTM3InterruptSource* source() const { return _source; }

  // The callbacks they replace.
  iQTM3InterruptCallback* setCallbackA(iQTM3InterruptCallback* callback) { return _a.exchange(callback); }
  iQTM3InterruptCallback* setCallbackB(iQTM3InterruptCallback* callback) { return _b.exchange(callback); }
  void setCallbacks(iQTM3InterruptCallback* a, iQTM3InterruptCallback* b) {
    _a.exchange(a);
    _b.exchange(b);
  }
  void clearCallbacks() { setCallbacks(nullptr, nullptr); }
  iQTM3InterruptCallback* callbackA() const { return _a.load(); }
  iQTM3InterruptCallback* callbackB() const { return _b.load(); }
  uint32_t countA() const { return _countA.load(std::memory_order_relaxed); }
  uint32_t countB() const { return _countB.load(std::memory_order_relaxed); }
  void resetCounts() {
    _countA.exchange(0);
    _countB.exchange(0);
  }

  // Counts and calls the callback when one is bound; false when none was.
  bool notifyA() { return notify(_a, _countA); }
  bool notifyB() { return notify(_b, _countB); }

 private:
  friend class tQTM3InterruptSourceGroup;
  static bool notify(std::atomic<iQTM3InterruptCallback*>& slot, std::atomic<uint32_t>& count) {
    // A sequentially consistent load: ordered after every exchange that
    // bound or unbound it.
    iQTM3InterruptCallback* callback = slot.load(std::memory_order_seq_cst);
    if (callback == nullptr) return false;
    count.fetch_add(1);
    callback->onInterrupt();
    return true;
  }

  tQTM3InterruptSource* _source = nullptr;
  std::atomic<iQTM3InterruptCallback*> _a{nullptr};
  std::atomic<iQTM3InterruptCallback*> _b{nullptr};
  std::atomic<uint32_t> _countA{0};
  std::atomic<uint32_t> _countB{0};
};

// The sources of one part of a block, in dispatch order, with their
// notifiers. Ids outside the part are refused with kErrNotAllowed at the
// part's place.
class tQTM3InterruptSourceGroup {
 public:
  static constexpr uint32_t kMaxSources = 13;

  tQTM3InterruptSourceGroup() = default;
  tQTM3InterruptSourceGroup(const tQTM3InterruptSourceGroup&) = delete;
  tQTM3InterruptSourceGroup& operator=(const tQTM3InterruptSourceGroup&) = delete;

  void setEnabled(uint32_t id, bool enable, tStatus2& status);
  void acknowledge(uint32_t id, tStatus2& status);
  // Null with kErrNotAllowed for an id outside the part.
  tQTM3InterruptSource* source(uint32_t id, tStatus2& status);
  tQTM3InterruptNotifier* notifier(uint32_t id, tStatus2& status);

  uint32_t sourceCount() const { return _count; }
  // The bits of the word this part serves.
  uint32_t mask() const { return _mask; }
  tQTM3InterruptSource& sourceAt(uint32_t index) { return _sources[index]; }
  tQTM3InterruptNotifier& notifierAt(uint32_t index) { return _notifiers[index]; }

 protected:
  // The registers are the block's, indexed by the tables' control and
  // disable numbers; every one that a table names must be given.
  void build(const tQTM3SourceStrobes* table, uint32_t count, tMapRegister* const* registers, uint32_t registerCount,
             const tQTM3SourcePlace& place, tStatus2& status);

 private:
  int32_t find(uint32_t id) const;

  tQTM3InterruptSource _sources[kMaxSources];
  tQTM3InterruptNotifier _notifiers[kMaxSources];
  const tQTM3SourcePlace* _place = nullptr;
  uint32_t _count = 0;
  uint32_t _mask = 0;
};

// The input timer's sources (6, 7, 9, 10, 11, 12, 14), in its 0x2C (enable
// and acknowledge) and 0x30 (disable) strobes: a part of the AI and DI
// dispatchers, run under their lock.
class tQTM3InTimerInterruptDispatcher final : public tQTM3InterruptSourceGroup {
 public:
  tQTM3InTimerInterruptDispatcher() = default;
  void build(tInTimer& timer, tStatus2& status);
};

// A block dispatcher: the block bus's lock around its parts.
class tQTM3BlockInterruptDispatcher : public tModuleObject {
 public:
  virtual ~tQTM3BlockInterruptDispatcher();
  tQTM3BlockInterruptDispatcher(const tQTM3BlockInterruptDispatcher&) = delete;
  tQTM3BlockInterruptDispatcher& operator=(const tQTM3BlockInterruptDispatcher&) = delete;

  // Under the block bus's spin lock, for each source of the block whose bit
  // is set, in the block's order (its in-timer part first): callback A,
  // callback B, then the acknowledge while the status holds no error. 0
  // when the status held an error or the lock could not be taken, else 1.
  // The lock is released through a fresh status when this one failed.
  uint32_t dispatch(uint32_t word, tStatus2& status);

  // The block's own sources (the in-timer sources of the AI and DI blocks
  // are reached through inTimer()).
  void setEnabled(uint32_t id, bool enable, tStatus2& status) { _own.setEnabled(id, enable, status); }
  void acknowledge(uint32_t id, tStatus2& status) { _own.acknowledge(id, status); }
  tQTM3InterruptSource* source(uint32_t id, tStatus2& status) { return _own.source(id, status); }
  tQTM3InterruptNotifier* notifier(uint32_t id, tStatus2& status) { return _own.notifier(id, status); }
  tQTM3InterruptSourceGroup& sources() { return _own; }

  // Clears both callbacks of a source of the block (of its in-timer part
  // too) under the block bus's lock: when it returns, no dispatch is inside
  // them. Must not be called from a callback. The callbacks are cleared
  // even when the lock cannot be had.
  void unbind(uint32_t id, tStatus2& status);

  iRegisterBus* bus() const { return _bus; }

 protected:
  class tOwnSources final : public tQTM3InterruptSourceGroup {
   public:
    using tQTM3InterruptSourceGroup::build;
  };

  // A map without a bus gives kErrMissingObject.
  tQTM3BlockInterruptDispatcher(tRegisterMap* map, tStatus2& status);
  // Once the parts are built: the in-timer part (or null) is dispatched
  // first, then the block's own sources.
  void setSourceGroups(tQTM3InterruptSourceGroup* inTimer);
  tOwnSources& own() { return _own; }

 private:
  // What dispatch needs of a source, in one place.
  struct tDispatchEntry {
    uint32_t bit;
    uint32_t acknowledgeValue;  // 0: none
    tMapRegister* control;
    tQTM3InterruptNotifier* notifier;
  };
  static constexpr uint32_t kMaxEntries = 2 * tQTM3InterruptSourceGroup::kMaxSources;

  iRegisterBus* _bus = nullptr;
  tQTM3InterruptSourceGroup* _first = nullptr;  // the in-timer part, run first
  tOwnSources _own;
  // Both parts' sources in dispatch order, and the bits they serve.
  tDispatchEntry _entries[kMaxEntries] = {};
  uint32_t _entryCount = 0;
  uint32_t _mask = 0;
};

// Word 0: the AI block, its in-timer part first, then sources 8, 13, 15.
class tQTM3AIInterruptDispatcher final : public tQTM3BlockInterruptDispatcher {
 public:
  tQTM3AIInterruptDispatcher(tAI* ai, tStatus2& status);
  tQTM3InTimerInterruptDispatcher& inTimer() { return _inTimer; }

 private:
  tQTM3InTimerInterruptDispatcher _inTimer;
};

// Word 6: the DI block, its in-timer part first, then sources 0 and 1 (DI
// 0x24) and 8, 13, 15 (its input timer).
class tQTM3DIInterruptDispatcher final : public tQTM3BlockInterruptDispatcher {
 public:
  tQTM3DIInterruptDispatcher(tDI* di, tStatus2& status);
  tQTM3InTimerInterruptDispatcher& inTimer() { return _inTimer; }

 private:
  tQTM3InTimerInterruptDispatcher _inTimer;
};

// Words 2..5: a counter's sources 0..12 in bit order, acknowledged in its
// 0x2C; the counter primitives enable them through the counter map.
class tQTM3CounterInterruptDispatcher final : public tQTM3BlockInterruptDispatcher {
 public:
  tQTM3CounterInterruptDispatcher(tCounter* counter, tStatus2& status);
};

// Word 10: the board-services block's general sources 0 (the watchdog) and
// 1, in its 0x70 (enable, acknowledge) and 0x74 (disable).
class tQTM3GeneralInterruptDispatcher final : public tQTM3BlockInterruptDispatcher {
 public:
  tQTM3GeneralInterruptDispatcher(tBrdServices* services, tStatus2& status);
};

// Words 1 and 7: the output timer of the AO or the DO block, sources 9..15
// in the order 13, 9, 10, 15, 11, 14, 12, on the timer's (its block's) bus.
class tQTM3OutTimerInterruptDispatcher final : public tQTM3BlockInterruptDispatcher {
 public:
  tQTM3OutTimerInterruptDispatcher(tOutTimer* timer, tStatus2& status);
};

// The proxy's handler at offset 0 of the pushed status block.
class tQTM3InterruptDispatcher final : public tModuleObject, public iLintelInterruptHandler {
 public:
  static constexpr uint32_t kWordCount = 11;
  // The pushed block has room for the eleven words.
  static constexpr uint32_t kBlockBytes = 2 * kWordCount;

  // Starts the endpoint's interrupt status push: 0x2208 low byte := 0, then
  // 0x2204 bit 0, then a read-back. A null endpoint gives kErrMissingObject.
  tQTM3InterruptDispatcher(tQtmEndpointRegMap* endpoint, tStatus2& status);
  // Stops the push (0x2204 bit 1) and reads back.
  ~tQTM3InterruptDispatcher();
  tQTM3InterruptDispatcher(const tQTM3InterruptDispatcher&) = delete;
  tQTM3InterruptDispatcher& operator=(const tQTM3InterruptDispatcher&) = delete;

  // The board device fills the table before the proxy is connected, and
  // takes this dispatcher out of the proxy's list before a block dispatcher
  // in the table or this one goes; null leaves the word without a
  // dispatcher. A word of 11 or more gives kErrIndexOutOfRange.
  void setBlockDispatcher(uint32_t word, tQTM3BlockInterruptDispatcher* dispatcher, tStatus2& status);
  tQTM3BlockInterruptDispatcher* blockDispatcher(uint32_t word) const {
    return word < kWordCount ? _table[word] : nullptr;
  }

  // Each non-zero word to its block's dispatcher, in word order, each with
  // a fresh status merged into the caller's so that one block's failure
  // does not keep the others from their events. The result is the last
  // non-zero result of a block; 0 on a failed status.
  uint32_t dispatch(const volatile uint8_t* words, tStatus2& status) override;

 private:
  tQtmEndpointRegMap* _endpoint = nullptr;
  tQTM3BlockInterruptDispatcher* _table[kWordCount] = {};
  // The words that have a dispatcher, in word order.
  uint8_t _used[kWordCount] = {};
  uint32_t _usedCount = 0;
};
