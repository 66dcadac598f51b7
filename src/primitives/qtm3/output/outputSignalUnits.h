// The eight signal units of the QTM3 output timing controller: each holds
// what one signal of the output timer needs (its select and polarity, the
// settings it reads, its interrupt callbacks) and runs that signal's part of
// commit, arm, start, stop and uncommit. The controller holds them by value
// and calls them in the order its sequences give.
//
// Interrupt callbacks (segment counter: source 10; trigger 2: source 12)
// run from interrupt dispatch and read the observers and flags without a
// lock; binding and unbinding them happen on the caller's thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "primitives/output/iOutputTimingEvents.h"
#include "primitives/output/outputTimingSettingsData.h"
#include "primitives/qtm3/output/iOutputBlockTranslator.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

class tQTM3OutputFIFOPrimitive;

// What every unit is given once the controller is initialised.
struct tSignalUnitContext {
  tOutTimerRecord* binding = nullptr;
  const tOutputTimingSettingsData* settings = nullptr;
  iOutputBlockTranslator* translator = nullptr;
  tQTM3OutTimerInterruptDispatcher* dispatcher = nullptr;
};

// The segment counter (counter C): its load, and source 10, which counts
// the generation's cycles.
class tSegmentUnit {
 public:
  static constexpr uint32_t kInterruptSource = 10;

  tSegmentUnit() = default;
  tSegmentUnit(const tSegmentUnit&) = delete;
  tSegmentUnit& operator=(const tSegmentUnit&) = delete;

  void attach(const tSignalUnitContext& context, tStatus2& status);
  // Clears source 10's callbacks if they are bound (teardown).
  void detach();

  // 0x14 := segmentCount - 1 and the counter load; then the callbacks
  // bound if they are not.
  void load(tStatus2& status);
  void unbindCallbacks(tStatus2& status);
  bool callbacksBound() const { return _registered != 0; }

  void setObserver(iOutputTimingEventSink* observer) { _observer.store(observer); }
  iOutputTimingEventSink* observer() const { return _observer.load(); }

  // Once: enables source 10 (the mark taken back if that fails).
  void enableEvents(tStatus2& status);
  // When enabled: disables it (the mark kept if that fails); then the
  // acknowledge.
  void disableEvents(tStatus2& status);
  bool eventsEnabled() const { return _enabled != 0; }

  void resetEvents();
  uint64_t events() const { return _events.load(); }
  uint32_t eventSeen() const { return _eventSeen.load(); }
  // True when an event came since the last call (and clears the mark).
  bool takeEventSeen() { return _eventSeen.exchange(0) != 0; }
  // Gives back a mark taken by a count that could not be made.
  void restoreEventSeen() { _eventSeen.store(1); }

 private:
  class tCallbackA final : public iQTM3InterruptCallback {
   public:
    explicit tCallbackA(tSegmentUnit& owner) : _owner(owner) {}
    void onInterrupt() override;

   private:
    tSegmentUnit& _owner;
  };
  class tCallbackB final : public iQTM3InterruptCallback {
   public:
    explicit tCallbackB(tSegmentUnit& owner) : _owner(owner) {}
    void onInterrupt() override;

   private:
    tSegmentUnit& _owner;
  };

  tSignalUnitContext _context;
  tQTM3InterruptNotifier* _record = nullptr;
  tCallbackA _callbackA{*this};
  tCallbackB _callbackB{*this};
  std::atomic<iOutputTimingEventSink*> _observer{nullptr};
  std::atomic<uint32_t> _eventSeen{0};
  std::atomic<uint64_t> _events{0};
  uint32_t _registered = 0;
  uint32_t _enabled = 0;
};

// What the start does before the counters are armed: the FIFO pulse, the
// idle wait and the FIFO's events.
class tStartUnit {
 public:
  void attach(const tSignalUnitContext& context) { _context = context; }
  void prepare(tQTM3OutputFIFOPrimitive& fifo, tStatus2& status);

 private:
  tSignalUnitContext _context;
};

// The update counter (counter B): its lengths at commit, its load at arm.
class tUpdateCounterUnit {
 public:
  void attach(const tSignalUnitContext& context) { _context = context; }
  void loadLengths(tStatus2& status);
  void load(tStatus2& status);

 private:
  tSignalUnitContext _context;
};

// The mode bits of 0x1C and 0x20.
class tModeUnit {
 public:
  void attach(const tSignalUnitContext& context) { _context = context; }
  void program(tStatus2& status);

 private:
  tSignalUnitContext _context;
};

// The update clock and the update-interval counter (counter A).
class tUpdateIntervalUnit {
 public:
  void attach(const tSignalUnitContext& context) { _context = context; }
  void setParams(uint32_t select, uint32_t polarity) {
    _select = select;
    _polarity = polarity;
  }
  void program(tStatus2& status);
  void load(tStatus2& status);
  // 0x08 := interval - 1 on its own; false when nothing was written.
  bool setInterval(uint32_t interval, tStatus2& status);
  void idle(tStatus2& status);

 private:
  tSignalUnitContext _context;
  uint32_t _select = 0;
  uint32_t _polarity = 0;
};

class tTrigger1Unit {
 public:
  void attach(const tSignalUnitContext& context) { _context = context; }
  void setParams(uint32_t select, uint32_t polarity) {
    _select = select;
    _polarity = polarity;
  }
  void program(tStatus2& status);
  void undo(tStatus2& status);

 private:
  tSignalUnitContext _context;
  uint32_t _select = 0;
  uint32_t _polarity = 0;
};

class tStartTriggerUnit {
 public:
  void attach(const tSignalUnitContext& context) { _context = context; }
  void setParams(uint32_t select, uint32_t polarity) {
    _select = select;
    _polarity = polarity;
  }
  void program(tStatus2& status);
  void undo(tStatus2& status);
  // A select of 0: the start command starts the generation itself.
  bool startsBySoftware() const { return _select == 0; }

 private:
  tSignalUnitContext _context;
  uint32_t _select = 0;
  uint32_t _polarity = 0;
};

// Trigger 2 and source 12, through which a trigger-2 observer and the
// sample-count observer hear of trigger-2 events.
class tTrigger2Unit {
 public:
  static constexpr uint32_t kInterruptSource = 12;
  static constexpr uint32_t kFIFOSource = 13;

  tTrigger2Unit() = default;
  tTrigger2Unit(const tTrigger2Unit&) = delete;
  tTrigger2Unit& operator=(const tTrigger2Unit&) = delete;

  void attach(const tSignalUnitContext& context, tStatus2& status);
  void detach();
  void setParams(uint32_t select, uint32_t polarity) {
    _select = select;
    _polarity = polarity;
  }
  void program(tStatus2& status);
  void undo(tStatus2& status);

  void attachObserver(iOutputTimingEventSink* observer, tStatus2& status);
  void detachObserver(tStatus2& status);
  void setSampleCountObserver(iSampleCountObserver* observer, tStatus2& status);
  bool hasSampleCountObserver() const { return _sampleCountObserver.load() != nullptr; }
  bool callbacksBound() const { return _registered != 0; }

  uint32_t acknowledge(tStatus2& status);
  void enableEvents(tStatus2& status);
  void disableEvents(tStatus2& status);
  bool eventsEnabled() const { return _enabled != 0; }

 private:
  class tCallbackA final : public iQTM3InterruptCallback {
   public:
    explicit tCallbackA(tTrigger2Unit& owner) : _owner(owner) {}
    void onInterrupt() override;

   private:
    tTrigger2Unit& _owner;
  };
  class tCallbackB final : public iQTM3InterruptCallback {
   public:
    explicit tCallbackB(tTrigger2Unit& owner) : _owner(owner) {}
    void onInterrupt() override;

   private:
    tTrigger2Unit& _owner;
  };

  bool usable(tStatus2& status) const;
  void bindCallbacks(tStatus2& status);
  void unbindCallbacks(tStatus2& status);

  tSignalUnitContext _context;
  uint32_t _select = 0;
  uint32_t _polarity = 0;
  tQTM3InterruptNotifier* _record = nullptr;
  tQTM3InterruptNotifier* _fifoRecord = nullptr;
  tCallbackA _callbackA{*this};
  tCallbackB _callbackB{*this};
  std::atomic<iOutputTimingEventSink*> _observer{nullptr};
  std::atomic<iSampleCountObserver*> _sampleCountObserver{nullptr};
  uint32_t _registered = 0;
  uint32_t _enabled = 0;
};

}  // namespace nVQTESSP100
