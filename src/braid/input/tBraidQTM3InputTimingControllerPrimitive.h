// The input timing controller of a USB board. It offers the interfaces of
// the QTM3 input timing controller, so the supervisor, the input routable and
// the hardware-event notifier drive it as they drive the local one, but
// every step is a request to the device's timing object (tInputTiming) and
// the timing events come back as device events.
//
// The object id picks the device object and the translators that encode the
// routes: 2 the AI block's, 3 the DI block's, 0 and 1 the generic table.
//
// Each remote call holds a transfer id of the controller's own reserver for
// that call only; a call that cannot have one sends nothing and reports the
// pool's code. A failing commit runs uncommit, a failing arm runs disarm, each
// on a scratch status, so the caller keeps its first error. Arm records which
// subscriptions it registered and disarm removes exactly those.
//
// Threads: the framework's thread runs the operations; the device's events
// arrive on the transport's thread. Everything both sides touch is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "braid/client/braidCall.h"
#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "primitives/input/inputSettingsData.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"
#include "support/tPLLObserverAdapter.h"

namespace nVQTESSP100 {

class tInputHardwareEventNotifier;

class tBraidQTM3InputTimingControllerPrimitive : public tModuleObject,
                                                 public iInputTimingControllerPrimitive,
                                                 public iInputRouteTarget,
                                                 public iInputTimerLineConfig,
                                                 public nVQBXL100::iEventObserver {
 public:
  VQ_OBJECT_CASTS(tBraidQTM3InputTimingControllerPrimitive, iInputTimingControllerPrimitive, iInputRouteTarget,
                  iInputTimerLineConfig)
  using tModuleObject::operator new;
  using tModuleObject::operator delete;

  static constexpr const char* kSource = "tBraidQTM3InputTimingControllerPrimitive";
  static constexpr uint16_t kClassId = 1360;
  static constexpr uint16_t kChangeDetectionClassId = 1329;
  enum : uint8_t {
    kBindMethod = 8, kCommitMethod, kArmMethod, kArmSourcesMethod, kStartMethod, kStopMethod, kDisarmMethod,
    kUncommitMethod, kClockAReloadMethod
  };
  // Where the refusals and reports are raised.
  static constexpr uint32_t kUnknownObjectLine = 47;
  static constexpr uint32_t kMissingNotifierLine = 188;
  static constexpr uint32_t kStoppedEarlyLine = 513;
  static constexpr uint32_t kOverflowLine = 654;
  static constexpr uint32_t kStatusBit11Line = 658;
  static constexpr uint32_t kStatusBit15Line = 662;
  static constexpr uint32_t kRegister04Bit10Line = 671;
  static constexpr uint32_t kRegister34Line = 684;
  static constexpr uint32_t kPositionLine = 734;
  static constexpr uint32_t kWaitForTriggerLine = 756;
  static constexpr uint32_t kDeviceErrorLine = 837;
  static constexpr uint32_t kStartTimeoutLine = 910;
  static constexpr uint32_t kTimeoutRunningLine = 918;
  // The polarity check of the generic table (the translators' source).
  static constexpr uint32_t kGenericPolarityLine = 204;

  // The event subscriptions, by what they deliver.
  enum tSubscription : uint32_t {
    kSource12Events, kBlockSource13Events, kSource9Events, kSource14Errors, kBlockSource8Errors,
    kChangeDetectionErrors, kDeviceErrors, kEvent9Values, kSubscriptions
  };
  static constexpr uint16_t kEventOf[kSubscriptions] = {1, 2, 5, 6, 7, 3, 8, 9};

  // The broker's default instance: no device; every remote step refuses with
  // kErrMissingObject.
  tBraidQTM3InputTimingControllerPrimitive();
  // None of the pointers is owned. Makes the controller's reserver and
  // attaches it to the pool, then fills the eight subscriptions, stopping at
  // the first failure.
  tBraidQTM3InputTimingControllerPrimitive(nVQBXL100::iMessageDispatcher* messages,
                                           nVQBXL100::iEventDispatcher* events, nVQBXL100::iBTIDPool* pool,
                                           tBraidQTM3InputFIFOPrimitive* fifo, uint16_t objectId,
                                           nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status);
  ~tBraidQTM3InputTimingControllerPrimitive() override;
  tBraidQTM3InputTimingControllerPrimitive(const tBraidQTM3InputTimingControllerPrimitive&) = delete;
  tBraidQTM3InputTimingControllerPrimitive& operator=(const tBraidQTM3InputTimingControllerPrimitive&) = delete;

  // Keeps the product record, sends method 8 and points the FIFO at the
  // FIFO part of the settings copy.
  void bindDevice(const tProductCapsRecord* product, tStatus2& status);
  // Once, by the building subsystem: the adapter over the notifier's PLL side
  // is added to the PLL. A null notifier: kErrMissingObject.
  void attachEventNotifier(tInputHardwareEventNotifier* notifier, tStatus2& status);
  tPLLObserverAdapter* pllAdapter() const { return _adapter.get(); }

  // iInputTimingControllerPrimitive
  void setSource9Observer(iInputTimingEventSink* observer) override {
    _s9Observer.store(observer);
    _s9ObserverFlag = 1;
  }
  void clearSource9Observer() override {
    _s9Observer.store(nullptr);
    _s9ObserverFlag = 0;
  }
  uint32_t hasSource9Fired() override { return _s9Fired.load(); }
  void setSource12Observer(iInputTimingEventSink* observer) override {
    _s12.observer.store(observer);
    _s12.observerFlag = 1;
  }
  void clearSource12Observer() override {
    _s12.observer.store(nullptr);
    _s12.observerFlag = 0;
  }
  // The argument goes to the counter with each count, as the local
  // controller hands it on.
  void setSource12Counter(iInputTimingEventCounter* counter, uint32_t argument) override {
    _s12.argument.store(argument);
    _s12.counter.store(counter);
    _s12.counterFlag = counter != nullptr;
  }
  void setBlockSource13Observer(iInputTimingEventSink* observer) override {
    _b13.observer.store(observer);
    _b13.observerFlag = 1;
  }
  void clearBlockSource13Observer() override {
    _b13.observer.store(nullptr);
    _b13.observerFlag = 0;
  }
  void setBlockSource13Counter(iInputTimingEventCounter* counter) override {
    _b13.counter.store(counter);
    _b13.counterFlag = counter != nullptr;
  }
  void setSource14Observer(iInputTimingEventSink* observer) override { _s14Observer.store(observer); }
  void clearSource14Observer() override { _s14Observer.store(nullptr); }
  int32_t errorForStatusBit11() override;
  void setBlockSource8Observer(iInputTimingEventSink* observer) override { _b8Observer.store(observer); }
  void clearBlockSource8Observer() override { _b8Observer.store(nullptr); }
  int32_t errorForStatusBit15() override;
  tInputHardwareEventNotifier* getEventNotifier() override { return _notifier; }
  bool waitForTrigger(uint32_t timeout, uint64_t& position, tStatus2& status) override;
  void setStoppedByError(uint32_t flag) override { _stoppedByError.store(flag); }
  void setSettings(const tInputTimingSettingsData& settings) override { _settings = settings; }
  void commit(tStatus2& status) override;
  void arm(tStatus2& status) override;
  void start(tStatus2& status) override;
  // Returns 0; the device's two answer bytes are not kept.
  uint32_t stop(tStatus2& status) override;
  void disarm(tStatus2& status) override;
  void uncommit(tStatus2& status) override;
  // The count goes as it is (the device loads N - 1 itself); returns 0.
  uint32_t setClockAReloadCount(uint32_t count, tStatus2& status) override;
  void checkStatus(tStatus2& status) override;
  iInputFIFOPrimitive* getFIFO() override { return _fifo; }
  uint64_t getPosition(tStatus2& status) override;
  bool isFiniteWithoutRepeat() override { return _settings.countMode == 2 && _settings.repeatEnable == 0; }
  void startTimeout(uint64_t duration, int32_t unit, tStatus2& status) override;
  bool isTimeoutRunning(tStatus2& status) override;
  void abort(tStatus2&) override {}

  // iInputRouteTarget
  uint32_t* getRouteBlock() override { return _routes; }
  // iInputTimerLineConfig: no remote counterpart.
  void setRegister04Bit10(uint32_t value, tStatus2& status) override;
  uint32_t setRegister34Fields(uint32_t a, uint32_t b, uint32_t c, uint32_t d, tStatus2& status) override;

  // iEventObserver: events 1 to 9 of the timing object (and event 3 of the
  // change-detection object).
  uint32_t onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                         const uint8_t* payload, const uint8_t* payloadEnd, tStatus2& status) override;

  // For tests and the building subsystem.
  const tInputTimingSettingsData& settings() const { return _settings; }
  uint16_t objectId() const { return _objectId; }
  uint32_t modeSelect() const { return _modeSelect; }
  uint32_t stoppedByError() const { return _stoppedByError.load(); }
  uint64_t event9Value() const { return _event9.load(); }
  uint64_t source12Events() const { return _s12.events.load(); }
  uint64_t blockSource13Events() const { return _b13.events.load(); }
  // Bit n: subscription n is registered with the event dispatcher.
  uint32_t registeredSubscriptions() const { return _registered; }
  const tProductCapsRecord* device() const { return _product; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

  // Route block entries of route ids 0 to 12 and 15.
  static uint32_t entryOfRoute(uint32_t routeId);

 private:
  struct tCountingSlot {
    std::atomic<iInputTimingEventSink*> observer{nullptr};
    std::atomic<iInputTimingEventCounter*> counter{nullptr};
    std::atomic<uint32_t> argument{0};
    std::atomic<uint64_t> events{0};
    uint32_t observerFlag = 0;
    uint32_t counterFlag = 0;
  };

  // One call under a transfer id of the controller's reserver.
  void call(const tRequestShape& request, const tReplyReader& reply, tStatus2& status);
  void callNoArguments(uint8_t methodId, tStatus2& status);
  void subscribe(uint32_t which, tStatus2& status);
  void registerSubscription(uint32_t which, uint32_t flag, tStatus2& status);
  void unregisterSubscription(uint32_t which, tStatus2& status);
  void countEvent(tCountingSlot& slot, uint32_t argument);
  void sendCommit(tStatus2& status);
  uint32_t route(uint32_t routeId) const { return _routes[entryOfRoute(routeId)]; }

  nVQBXL100::iMessageDispatcher* _messages = nullptr;
  nVQBXL100::iEventDispatcher* _events = nullptr;
  tBraidQTM3InputFIFOPrimitive* _fifo = nullptr;
  uint16_t _objectId = 0;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  tInputTimingSettingsData _settings;

  std::atomic<iInputTimingEventSink*> _s9Observer{nullptr};
  std::atomic<uint32_t> _s9Fired{0};
  uint32_t _s9ObserverFlag = 0;
  tCountingSlot _s12;
  tCountingSlot _b13;
  std::atomic<iInputTimingEventSink*> _s14Observer{nullptr};
  std::atomic<iInputTimingEventSink*> _b8Observer{nullptr};
  std::atomic<uint32_t> _s14Error{0};
  std::atomic<uint32_t> _b8Error{0};
  std::atomic<uint32_t> _stoppedByError{0};

  nVQBXL100::tEventSubscription _subscriptions[kSubscriptions];
  uint32_t _registered = 0;

  uint32_t _routes[kRouteEntries] = {};
  nVQQTM3R100::iPLLPrimitive* _pll = nullptr;
  tModulePtr<tPLLObserverAdapter> _adapter;
  tInputHardwareEventNotifier* _notifier = nullptr;
  std::atomic<uint64_t> _event9{0};
  const tProductCapsRecord* _product = nullptr;
  uint32_t _modeSelect = 2;
};

}  // namespace nVQTESSP100
