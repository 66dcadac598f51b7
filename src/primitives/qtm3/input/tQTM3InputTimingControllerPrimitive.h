// Programs and runs the input timer of a QTM3 acquisition block (the AI
// block at 0x40 of its window, the DI block at 0x30): the block's
// timing-signal selects through its translator, the timer's mode and count
// registers (counts loaded as N - 1), board-services 0x16, the callbacks of
// in-timer sources 9, 11, 7, 12, 14 and of the block's sources 13 and 8,
// and the arm handshake. While a task runs it answers the first-trigger
// wait, the 64-bit sample position and the timer's error bits.
//
// Each do step records what it installed (source-9 registered and enabled,
// the mode-1 flag, the observer flags) so that its undo removes exactly
// that; a failing commit or arm undoes itself with a scratch status.
//
// Threads: the framework's thread programs and waits; the callbacks run in
// the block dispatcher under the block bus's spin lock. Everything both
// sides touch is atomic. Observers are set before commit and cleared after
// uncommit.
#pragma once

#include <atomic>
#include <cstdint>

#include "hob/sync.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "primitives/input/inputSettingsData.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3runtime/hardwareEvents.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tInTimer.h"
#include "support/moduleNew.h"
#include "support/tPLLObserverAdapter.h"
#include "support/tPreciseTimer.h"

namespace nVQTESSP100 {

// What commit translates the settings and routes into; the in-timer
// sequences read it.
struct tInputTimingProgram {
  uint32_t clockBFirstCount = 0;
  uint32_t clockBReloadCount = 0;
  uint16_t divideCount = 1;
  uint32_t register08Bit24 = 0;
  uint32_t auxiliaryEnable = 0;
  uint32_t divideEnable = 0;
  uint32_t register08Bit7 = 1;
  uint32_t loadClockA = 0;
  uint32_t loadClockB = 0;
  uint32_t sampleCount = 0;
  uint32_t register04Bit16Source = 0;
  uint32_t clockAFirstCount = 0;
  uint32_t clockAReloadCount = 0;
  uint32_t register04Bits22to26 = 0;
  uint32_t register04Bit20 = 0;
  uint32_t register08Bit27 = 0;
  uint32_t secondCount = 0;
  uint32_t register08Bits20to21 = 0;
  uint32_t register08Bit18 = 0;
  uint32_t register08Bit17 = 1;
  uint32_t register08Bit19 = 0;
  uint32_t register04Bit14 = 0;
  uint32_t modeSelect = 2;
};

class tQTM3InputTimingControllerPrimitive : public tModuleObject,
                                            public iInputTimingControllerPrimitive,
                                            public iInputRouteTarget,
                                            public iInputTimerLineConfig {
 public:
  VQ_OBJECT_CASTS(tQTM3InputTimingControllerPrimitive, iInputTimingControllerPrimitive, iInputRouteTarget,
                  iInputTimerLineConfig)
  // Dispatch reaches into the controller: it lives in non-paged memory.
  using tModuleObject::operator new;
  using tModuleObject::operator delete;
  static constexpr const char* kSource = "tqtm3inputtimingcontrollerprimitive";
  static constexpr uint32_t kMissingNotifierLine = 123;
  static constexpr uint32_t kStatusBit10Line = 681;
  static constexpr uint32_t kStatusBit11Line = 685;
  static constexpr uint32_t kStatusBit15Line = 689;
  static constexpr uint32_t kTriggerTimeoutLine = 825;
  static constexpr uint32_t kDoneTimeoutLine = 843;
  static constexpr uint32_t kAbortLine = 855;
  // How often getPosition re-reads a count and its register while the count
  // moves under it before it gives up with kErrHardwareTimeout.
  static constexpr uint32_t kPositionAttempts = 8;

  // Route block entries by route id.
  enum : uint32_t {
    kRouteTriggerA = 0, kRouteTriggerAPolarity, kRouteStart, kRouteStartPolarity, kRouteTriggerB,
    kRouteTriggerBPolarity, kRouteInTimerSelect, kRouteRegister04Bit20, kRouteRegister08Bit27, kRouteClock2,
    kRouteClock2Polarity, kRouteClock1, kRouteClock1Polarity, kRouteRegister08Bit7
  };

  // None of the arguments is owned. Missing ones give kErrMissingObject; an
  // event that cannot be opened gives kErrOutOfMemory. The constructor resets
  // the block.
  tQTM3InputTimingControllerPrimitive(tBrdServices* boardServices, tInTimerRecord* binding,
                                      iInputBlockTranslator* translator, tQTM3BlockInterruptDispatcher* block,
                                      tQTM3InTimerInterruptDispatcher* inTimerSources, iInputFIFOPrimitive* fifo,
                                      nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status);
  ~tQTM3InputTimingControllerPrimitive() override;
  tQTM3InputTimingControllerPrimitive(const tQTM3InputTimingControllerPrimitive&) = delete;
  tQTM3InputTimingControllerPrimitive& operator=(const tQTM3InputTimingControllerPrimitive&) = delete;

  // Once, by the building subsystem; the adapter over the notifier's PLL
  // side is added to the PLL.
  void attachEventNotifier(tInputHardwareEventNotifier* notifier, tStatus2& status);
  tPLLObserverAdapter* pllAdapter() const { return _adapter.get(); }

  // iInputTimingControllerPrimitive
  void setSource9Observer(iInputTimingEventSink* observer) override { _s9Observer.store(observer); }
  void clearSource9Observer() override { _s9Observer.store(nullptr); }
  uint32_t hasSource9Fired() override { return _s9Fired.load(); }
  void setSource12Observer(iInputTimingEventSink* observer) override {
    _s12Observer.store(observer);
    _s12ObserverFlag = 1;
  }
  void clearSource12Observer() override {
    _s12Observer.store(nullptr);
    _s12ObserverFlag = 0;
  }
  void setSource12Counter(iInputTimingEventCounter* counter, uint32_t argument) override {
    _s12Counter.store(counter);
    _s12CountArgument = argument;
    _s12CounterFlag = counter != nullptr;
  }
  void setBlockSource13Observer(iInputTimingEventSink* observer) override {
    _b13Observer.store(observer);
    _b13ObserverFlag = 1;
  }
  void clearBlockSource13Observer() override {
    _b13Observer.store(nullptr);
    _b13ObserverFlag = 0;
  }
  void setBlockSource13Counter(iInputTimingEventCounter* counter) override {
    _b13Counter.store(counter);
    _b13CountArgument = _settings.countObserverArgument;
    _b13CounterFlag = counter != nullptr;
  }
  void setSource14Observer(iInputTimingEventSink* observer) override {
    _s14Observer.store(observer);
    _s14Flag = 1;
  }
  void clearSource14Observer() override {
    _s14Observer.store(nullptr);
    _s14Flag = 0;
  }
  int32_t errorForStatusBit11() override { return _translator != nullptr ? _translator->errorForStatusBit11() : 0; }
  void setBlockSource8Observer(iInputTimingEventSink* observer) override {
    _b8Observer.store(observer);
    _b8Flag = 1;
  }
  void clearBlockSource8Observer() override {
    _b8Observer.store(nullptr);
    _b8Flag = 0;
  }
  int32_t errorForStatusBit15() override { return _translator != nullptr ? _translator->errorForStatusBit15() : 0; }
  tInputHardwareEventNotifier* getEventNotifier() override { return _notifier; }
  bool waitForTrigger(uint32_t timeout, uint64_t& position, tStatus2& status) override;
  void setStoppedByError(uint32_t flag) override { _stoppedByError.store(flag); }
  void setSettings(const tInputTimingSettingsData& settings) override { _settings = settings; }
  void commit(tStatus2& status) override;
  void arm(tStatus2& status) override;
  void start(tStatus2& status) override;
  uint32_t stop(tStatus2& status) override;
  void disarm(tStatus2& status) override;
  void uncommit(tStatus2& status) override;
  uint32_t setClockAReloadCount(uint32_t count, tStatus2& status) override;
  void checkStatus(tStatus2& status) override;
  iInputFIFOPrimitive* getFIFO() override { return _fifo; }
  uint64_t getPosition(tStatus2& status) override;
  bool isFiniteWithoutRepeat() override { return _settings.countMode == 2 && _settings.repeatEnable == 0; }
  void startTimeout(uint64_t duration, int32_t unit, tStatus2& status) override;
  bool isTimeoutRunning(tStatus2& status) override;
  void abort(tStatus2& status) override;

  // iInputRouteTarget
  uint32_t* getRouteBlock() override { return _routes; }
  // iInputTimerLineConfig
  void setRegister04Bit10(uint32_t value, tStatus2& status) override;
  uint32_t setRegister34Fields(uint32_t a, uint32_t b, uint32_t c, uint32_t d, tStatus2& status) override;

  // For tests and the derived controllers.
  const tInputTimingProgram& program() const { return _program; }
  const tInputTimingSettingsData& settings() const { return _settings; }
  uint32_t stoppedByError() const { return _stoppedByError.load(); }
  iInputTimingEventSink* source9Observer() const { return _s9Observer.load(); }
  bool source9Registered() const { return _s9Registered != 0; }
  bool source9Enabled() const { return _s9Enabled != 0; }
  bool mode1() const { return _mode1 != 0; }

 protected:
  bool usable(tStatus2& status) const;
  tInTimer& timer() const { return *_binding->timer; }
  void armSequence(tStatus2& status);

 private:
  // One callback of a source: the dispatcher calls the first, then the
  // second, each time the source fires.
  class tCallback final : public iQTM3InterruptCallback {
   public:
    using tHandler = void (tQTM3InputTimingControllerPrimitive::*)();
    tCallback(tQTM3InputTimingControllerPrimitive& owner, tHandler handler) : _owner(owner), _handler(handler) {}
    void onInterrupt() override { (_owner.*_handler)(); }

   private:
    tQTM3InputTimingControllerPrimitive& _owner;
    tHandler _handler;
  };

  void reset(tStatus2& status);
  void programTimer(tStatus2& status);
  void install(uint32_t id, iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& status);
  void remove(uint32_t id, tStatus2& status);
  void clearCounts(uint32_t id, tStatus2& status);
  void enable(uint32_t id, bool on, tStatus2& status);
  void acknowledge(uint32_t id, tStatus2& status);
  tQTM3InterruptNotifier* record(uint32_t id);
  uint32_t countA(uint32_t id) { return record(id) != nullptr ? record(id)->countA() : 0; }
  uint32_t readCounterPair(uint32_t source, tMapRegister& counter, uint32_t& count, tStatus2& status);
  void strobeConfig(uint16_t value, tStatus2& status);
  void beginProgramming(tStatus2& status);
  void endProgramming(tStatus2& status);

  void on9First();
  void on9Second();
  void on11First() {}
  void on11Second();
  void on7First() {}
  void on7Second() {}
  void on12First() {}
  void on12Second();
  void on13First() {}
  void on13Second();
  void on14First() {}
  void on14Second();
  void on8First() {}
  void on8Second();

  tInTimerRecord* _binding;
  tInputTimingSettingsData _settings;
  tInputTimingProgram _program;
  tBrdServices* _boardServices;
  iInputBlockTranslator* _translator;
  iInputFIFOPrimitive* _fifo;

  tCallback _s9A{*this, &tQTM3InputTimingControllerPrimitive::on9First};
  tCallback _s9B{*this, &tQTM3InputTimingControllerPrimitive::on9Second};
  std::atomic<iInputTimingEventSink*> _s9Observer{nullptr};
  std::atomic<uint32_t> _s9Fired{0};
  std::atomic<iSync*> _s9Signal{nullptr};
  uint32_t _s9Registered = 0;
  uint32_t _s9Enabled = 0;

  tCallback _s11A{*this, &tQTM3InputTimingControllerPrimitive::on11First};
  tCallback _s11B{*this, &tQTM3InputTimingControllerPrimitive::on11Second};
  iSync* _triggerEvent = nullptr;
  std::atomic<uint32_t> _reenable{0};
  std::atomic<tQTM3InterruptNotifier*> _reenableRecord{nullptr};

  tCallback _s7A{*this, &tQTM3InputTimingControllerPrimitive::on7First};
  tCallback _s7B{*this, &tQTM3InputTimingControllerPrimitive::on7Second};
  std::atomic<uint32_t> _waited{0};
  iSync* _doneEvent = nullptr;
  uint32_t _mode1 = 0;

  tCallback _s12A{*this, &tQTM3InputTimingControllerPrimitive::on12First};
  tCallback _s12B{*this, &tQTM3InputTimingControllerPrimitive::on12Second};
  std::atomic<iInputTimingEventSink*> _s12Observer{nullptr};
  std::atomic<iInputTimingEventCounter*> _s12Counter{nullptr};
  uint32_t _s12CountArgument = 0;
  tQTM3InterruptNotifier* _s12Record = nullptr;
  std::atomic<iSync*> _s12Signal{nullptr};
  std::atomic<uint32_t> _oneShot{0};
  std::atomic<uint64_t> _s12Events{0};
  uint32_t _s12ObserverFlag = 0;
  uint32_t _s12CounterFlag = 0;

  tCallback _b13A{*this, &tQTM3InputTimingControllerPrimitive::on13First};
  tCallback _b13B{*this, &tQTM3InputTimingControllerPrimitive::on13Second};
  std::atomic<iInputTimingEventSink*> _b13Observer{nullptr};
  std::atomic<iInputTimingEventCounter*> _b13Counter{nullptr};
  uint32_t _b13CountArgument = 0;
  std::atomic<uint64_t> _b13Events{0};
  uint32_t _b13ObserverFlag = 0;
  uint32_t _b13CounterFlag = 0;

  tCallback _s14A{*this, &tQTM3InputTimingControllerPrimitive::on14First};
  tCallback _s14B{*this, &tQTM3InputTimingControllerPrimitive::on14Second};
  std::atomic<iInputTimingEventSink*> _s14Observer{nullptr};
  uint32_t _s14Flag = 0;

  tCallback _b8A{*this, &tQTM3InputTimingControllerPrimitive::on8First};
  tCallback _b8B{*this, &tQTM3InputTimingControllerPrimitive::on8Second};
  std::atomic<iInputTimingEventSink*> _b8Observer{nullptr};
  uint32_t _b8Flag = 0;

  tQTM3BlockInterruptDispatcher* _block;
  tQTM3InTimerInterruptDispatcher* _inTimerSources;
  std::atomic<uint32_t> _stoppedByError{0};
  tPreciseTimer _timeout;
  uint32_t _routes[kRouteEntries] = {};
  nVQQTM3R100::iPLLPrimitive* _pll;
  tModulePtr<tPLLObserverAdapter> _adapter;
  tInputHardwareEventNotifier* _notifier = nullptr;
  std::atomic<uint32_t> _abort{0};
  bool _built = false;
};

}  // namespace nVQTESSP100
