// The sample FIFO of a QTM3 acquisition block: its state bits in the input
// timer's status, single-sample reads through the block translator, the
// clear strobe, the FIFO mode and sample size of the timing settings, and
// in-timer source 6 (FIFO trouble), whose events go to one observer.
//
// Source 6 is enabled, disabled and unbound only while an observer is set;
// acknowledging and clearing at disarm happen in any case, so a FIFO without
// an observer still leaves no stale event behind. The observer is read in
// interrupt dispatch: set it before `program`, clear it after
// `unregisterCallbacks`.
#pragma once

#include <atomic>
#include <cstdint>

#include "primitives/input/iInputTimingInterfaces.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "regmaps/qtm3/tInTimer.h"
#include "kernel/registers.h"
#include "support/moduleNew.h"
#include "support/status.h"

namespace nVQTESSP100 {

class tQTM3InputFIFOPrimitive : public tModuleObject, public iInputFIFOPrimitive {
 public:
  VQ_OBJECT_CASTS(tQTM3InputFIFOPrimitive, iInputFIFOPrimitive)
  // Its callbacks run in dispatch: it lives in non-paged memory.
  using tModuleObject::operator new;
  using tModuleObject::operator delete;
  static constexpr const char* kSource = "tqtm3inputfifoprimitive";
  static constexpr uint32_t kUnsupported9Line = 134;
  static constexpr uint32_t kUnsupported19Line = 275;
  static constexpr uint32_t kFIFOSource = 6;
  static constexpr uint16_t kClearStrobe = 16;

  // None is owned. A missing one gives a FIFO that refuses with
  // kErrMissingObject.
  tQTM3InputFIFOPrimitive(tInTimerRecord* binding, iInputBlockTranslator* translator,
                          tQTM3InTimerInterruptDispatcher* dispatcher)
      : _binding(binding),
        _translator(translator),
        _dispatcher(dispatcher),
        _data16(binding != nullptr && binding->timer != nullptr && translator != nullptr && dispatcher != nullptr
                    ? reinterpret_cast<volatile uint16_t*>(translator->data16Address())
                    : nullptr) {}
  ~tQTM3InputFIFOPrimitive() override = default;
  tQTM3InputFIFOPrimitive(const tQTM3InputFIFOPrimitive&) = delete;
  tQTM3InputFIFOPrimitive& operator=(const tQTM3InputFIFOPrimitive&) = delete;

  uint32_t isEmpty(tStatus2& status) override { return statusBit(12, status); }
  uint32_t readStatusBit14(tStatus2& status) override { return statusBit(14, status); }
  uint32_t readStatusBit13(tStatus2& status) override { return statusBit(13, status); }
  uint32_t readStatusBit1(tStatus2& status) override { return statusBit(1, status); }
  uint32_t clear(tStatus2& status) override;
  // On the memory-mapped bus one load of the data register, as the
  // translator's read would make it.
  uint16_t readSample16(tStatus2& status) override {
    if (__builtin_expect(_data16 != nullptr, 1) && !failed(status)) return nKernelRegisters::readRegister(_data16);
    return readSample16Through(status);
  }
  uint32_t readSample32(tStatus2& status) override;
  void unsupported9(tStatus2& status) override;
  void setSettingsSource(const tInputFIFOSettingsData* settings) override { _settings = settings; }
  void program(tStatus2& status) override;
  void enableInterrupt(tStatus2& status) override;
  void disableInterrupt(tStatus2& status) override;
  void unregisterCallbacks(tStatus2& status) override;
  void setObserver(iInputTimingEventSink* observer) override {
    _observer.store(observer);
    _observerFlag = 1;
  }
  void clearObserver() override {
    _observer.store(nullptr);
    _observerFlag = 0;
  }
  void setEventNotifier(nVQQTM3R100::iPLLObserver*) override {}
  void clearEventNotifier() override {}
  void unsupported19(tStatus2& status) override;

 protected:
  bool usable(tStatus2& status) const;
  tInTimer& timer() const { return *_binding->timer; }
  // Set while an observer is: a derived FIFO's interrupt steps follow it.
  uint32_t observerFlag() const { return _observerFlag; }

 private:
  class tFirst final : public iQTM3InterruptCallback {
   public:
    explicit tFirst(tQTM3InputFIFOPrimitive& owner) : _owner(owner) {}
    void onInterrupt() override {
      if (iInputTimingEventSink* observer = _owner._observer.load()) (void)observer->onInterrupt();
    }

   private:
    tQTM3InputFIFOPrimitive& _owner;
  };
  class tSecond final : public iQTM3InterruptCallback {
   public:
    explicit tSecond(tQTM3InputFIFOPrimitive& owner) : _owner(owner) {}
    void onInterrupt() override {
      if (iInputTimingEventSink* observer = _owner._observer.load()) observer->onEvent();
    }

   private:
    tQTM3InputFIFOPrimitive& _owner;
  };

  uint32_t statusBit(uint32_t bit, tStatus2& status);
  uint16_t readSample16Through(tStatus2& status);

  const tInputFIFOSettingsData* _settings = nullptr;
  tInTimerRecord* _binding;
  iInputBlockTranslator* _translator;
  tQTM3InTimerInterruptDispatcher* _dispatcher;
  volatile uint16_t* const _data16;  // null: through the translator
  tFirst _first{*this};
  tSecond _second{*this};
  std::atomic<iInputTimingEventSink*> _observer{nullptr};
  uint32_t _observerFlag = 0;
};

}  // namespace nVQTESSP100
