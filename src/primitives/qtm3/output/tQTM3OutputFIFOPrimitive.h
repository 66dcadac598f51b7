// The output FIFO of a QTM3 output block (AO or DO) over the block's output
// timer: it starts the FIFO with the timer's configuration strobe, programs
// the timer's FIFO fields from the output timing settings, reports the FIFO
// state bits of the timer's status, and owns the callbacks of out-timer
// interrupt source 13 (the FIFO event). The block's own FIFO derives from
// it and supplies the sample writes, the block-specific programming and
// the priming.
//
// Source 13's callbacks are bound while an event observer or a sample-count
// observer is set. The event observer and the sample-count observer are
// read in interrupt dispatch without a lock: set them before the events are
// enabled. Unbinding goes through the block dispatcher, which waits out a
// dispatch in flight, so no operation that unbinds may be called from a
// callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "primitives/output/iOutputFIFOPrimitive.h"
#include "primitives/output/outputTimingSettingsData.h"
#include "primitives/qtm3/output/iOutputBlockTranslator.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "regmaps/qtm3/tOutTimer.h"
#include "support/tPreciseTimer.h"

namespace nVQTESSP100 {

class tQTM3OutputFIFOPrimitive : public iOutputFIFOPrimitive {
 public:
  VQ_OBJECT_CASTS(tQTM3OutputFIFOPrimitive, iOutputFIFOPrimitive)

  static constexpr const char* kSource = "tqtm3outputfifoprimitive";
  // Where the operations this FIFO does not have refuse.
  static constexpr uint32_t kSetTransferEnableLine = 153;
  static constexpr uint32_t kSetEndpointLine = 162;
  static constexpr uint32_t kResetEndpointLine = 171;
  // The interrupt sources it reads or owns.
  static constexpr uint32_t kTrigger2Source = 12;
  static constexpr uint32_t kFIFOSource = 13;
  // How long the FIFO settles after its strobe, in nanoseconds.
  static constexpr uint64_t kSettleNanoseconds = 700;

  // The binding, translator and dispatcher are the block's, not owned; a
  // null one gives kErrMissingObject and a FIFO that refuses everything with
  // it.
  tQTM3OutputFIFOPrimitive(tOutTimerRecord* binding, iOutputBlockTranslator* translator,
                           tQTM3OutTimerInterruptDispatcher* dispatcher, tStatus2& status);
  // Unbinds source 13's callbacks if they are bound.
  ~tQTM3OutputFIFOPrimitive() override;
  tQTM3OutputFIFOPrimitive(const tQTM3OutputFIFOPrimitive&) = delete;
  tQTM3OutputFIFOPrimitive& operator=(const tQTM3OutputFIFOPrimitive&) = delete;

  // iOutputFIFOPrimitive
  uint32_t writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) override = 0;
  bool isState1(tStatus2& status) override { return fifoState(status) == 1; }
  bool isState3(tStatus2& status) override { return fifoState(status) == 3; }
  bool isState2(tStatus2& status) override { return fifoState(status) == 2; }
  uint32_t getStatusBit17(tStatus2& status) override;
  uint32_t getStatusBit26(tStatus2& status) override;
  // Primes an empty FIFO, strobes 0x34 with 8, marks the FIFO started and
  // lets it settle (700 ns, spinning on the precise timer).
  void start(tStatus2& status) override;
  void startIfNotStarted(tStatus2& status) override;
  void setTransferEnable(uint8_t value, tStatus2& status) override;
  void setEndpoint(uint32_t value, tStatus2& status) override;
  void resetEndpoint(tStatus2& status) override;
  void attachEventObserver(iOutputTimingEventSink* observer, tStatus2& status) override;
  void detachEventObserver(tStatus2& status) override;
  void acknowledgeEvents(tStatus2& status) override;
  // Zeroes source 13's counts, then enables it.
  void enableEvents(tStatus2& status) override;
  void disableEvents(tStatus2& status) override;

  // The settings record of the block's timing controller (not owned); the
  // controller hands it over once.
  void setSettings(const tOutputTimingSettingsData* settings) { _settings = settings; }
  // 0x1C bits 14..15 := the translated FIFO mode, bit 13 := the FIFO flag,
  // 0x20 bit 29 := the FIFO enable. A record not yet set gives
  // kErrMissingObject.
  virtual void program(tStatus2& status);
  // The FIFO is no longer started (whatever the status holds); a block
  // whose outputs must be settled at the stop does that here too.
  virtual void clearStarted(tStatus2& status) {
    (void)status;
    _started = 0;
  }
  bool isStarted() const { return _started != 0; }
  // Null clears it.
  void setSampleCountObserver(iSampleCountObserver* observer, tStatus2& status);

  // The block's own part of the commit, and what fills an empty FIFO before
  // its start.
  virtual void programBlock(tStatus2& status) = 0;
  virtual void prime(tStatus2& status) = 0;

  bool callbacksBound() const { return _registered != 0; }

 protected:
  // False (with kErrMissingObject) for a FIFO whose construction was refused.
  bool usable(tStatus2& status) const;
  tOutTimerRecord* binding() const { return _binding; }
  // For a block FIFO whose start is its own.
  void markStarted() { _started = 1; }
  tOutTimer& timer() const { return *_binding->timer; }
  iOutputBlockTranslator* translator() const { return _translator; }
  const tOutputTimingSettingsData* settings() const { return _settings; }

 private:
  // Source 13's callbacks, run from interrupt dispatch.
  class tCallbackA final : public iQTM3InterruptCallback {
   public:
    explicit tCallbackA(tQTM3OutputFIFOPrimitive& owner) : _owner(owner) {}
    void onInterrupt() override;

   private:
    tQTM3OutputFIFOPrimitive& _owner;
  };
  class tCallbackB final : public iQTM3InterruptCallback {
   public:
    explicit tCallbackB(tQTM3OutputFIFOPrimitive& owner) : _owner(owner) {}
    void onInterrupt() override;

   private:
    tQTM3OutputFIFOPrimitive& _owner;
  };

  uint32_t fifoState(tStatus2& status);
  void bindCallbacks(tStatus2& status);
  // When neither observer is left.
  void unbindCallbacks(tStatus2& status);

  const tOutputTimingSettingsData* _settings = nullptr;
  tOutTimerRecord* _binding = nullptr;
  uint32_t _started = 0;
  iOutputBlockTranslator* _translator = nullptr;
  tQTM3OutTimerInterruptDispatcher* _dispatcher = nullptr;
  tPreciseTimer _settle;
  tCallbackA _callbackA{*this};
  tCallbackB _callbackB{*this};
  std::atomic<iOutputTimingEventSink*> _eventObserver{nullptr};
  std::atomic<iSampleCountObserver*> _sampleCountObserver{nullptr};
  tQTM3InterruptNotifier* _trigger2Record = nullptr;
  tQTM3InterruptNotifier* _fifoRecord = nullptr;
  uint32_t _registered = 0;
};

}  // namespace nVQTESSP100
