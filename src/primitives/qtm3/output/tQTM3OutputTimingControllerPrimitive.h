// The output timing controller of a QTM3 output block (AO or DO): it
// programs the block's output timer from an output timing settings record
// and eight programming parameters, runs it through commit, arm, start,
// stop, disarm and uncommit, keeps the count of samples generated, binds
// callbacks of out-timer interrupt sources 10 (segment counter) and 12
// (trigger 2), and forwards the timer's events to the one observer of its
// hardware-event notifier. The block's output FIFO is driven through it.
//
// Life: construct, initialize (once, with the block's out-timer interrupt
// dispatcher), then setSettings / setProgrammingParams, commit, arm, start,
// stop, disarm, uncommit; commit may come again with other settings. A
// failed commit uncommits itself; the first error is the one reported.
//
// Counts are loaded into the timer as N - 1; a count the timer runs from
// that is 0 is refused (kErrValueTooLarge) before anything is written for it.
#pragma once

#include <atomic>
#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "objects/tGUID.h"
#include "primitives/output/iOutputTimingController.h"
#include "primitives/output/tOutputHardwareEventNotifier.h"
#include "primitives/qtm3/output/outputSignalUnits.h"
#include "primitives/qtm3/output/tQTM3OutputFIFOPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3runtime/hardwareEvents.h"
#include "regmaps/qtm3/tBusInterface.h"
#include "support/moduleNew.h"
#include "support/tPLLObserverAdapter.h"

namespace nVQTESSP100 {

class tQTM3OutputTimingControllerPrimitive : public iOutputTimingController {
 public:
  VQ_OBJECT_CASTS(tQTM3OutputTimingControllerPrimitive, iOutputTimingController)

  static constexpr const char* kSource = "tqtm3outputtimingcontrollerprimitive";
  // Where a claim of a taken slot (or of none) is refused.
  static constexpr uint32_t kClaimFirstLine = 568;
  static constexpr uint32_t kClaimSecondLine = 598;
  // What bus-interface register 0x78 is strobed with around the bus-strobe
  // arm and disarm.
  static constexpr uint32_t kBusStrobeArm = 0x20000;
  static constexpr uint32_t kBusStrobeDisarm = 0x2;

  // Everything is the board's and not owned, except the notifier and the
  // PLL adapter, which the controller builds: the notifier over itself and
  // the caps record, the adapter around the notifier's PLL side, added to
  // the PLL (which may be null: the board then has none to follow). A null
  // binding, translator or FIFO gives kErrMissingObject. An allocation that
  // fails leaves its member null with the status set.
  tQTM3OutputTimingControllerPrimitive(const tProductCapsRecord* caps, tOutTimerRecord* binding,
                                       iOutputBlockTranslator* translator, tQTM3OutputFIFOPrimitive* fifo,
                                       const tGUID* deviceGuid, tBusInterface* busInterface,
                                       nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status);
  // Detaches the notifier's observer if one is attached (the FIFO must
  // still exist: the owner deletes the controller first), unbinds the
  // controller's interrupt callbacks and removes the adapter from the PLL
  // (errors dropped).
  ~tQTM3OutputTimingControllerPrimitive() override;
  tQTM3OutputTimingControllerPrimitive(const tQTM3OutputTimingControllerPrimitive&) = delete;
  tQTM3OutputTimingControllerPrimitive& operator=(const tQTM3OutputTimingControllerPrimitive&) = delete;

  // Once, right after construction: the signal units are given the
  // dispatcher, one programming pass prepares the translator and resets the
  // timer, and the FIFO is given the settings record.
  void initialize(tQTM3OutTimerInterruptDispatcher* dispatcher, tStatus2& status);

  // iOutputTimingController
  // A copy that fails leaves kErrOutOfMemory; a later good copy recovers.
  void setSettings(const tOutputTimingSettingsData& settings, tStatus2& status) override;
  void setProgrammingParams(const tOutputProgrammingParams& params, tStatus2& status) override;
  void commit(tStatus2& status) override;
  void arm(tStatus2& status) override;
  void start(tStatus2& status) override;
  void stop(tStatus2& status) override;
  void disarm(tStatus2& status) override;
  void uncommit(tStatus2& status) override;
  // 0 or 1 (else kErrValueTooLarge): 0x20 bit 17.
  void setTrigger1Enable(uint32_t value, tStatus2& status) override;
  // The idle wait is bounded as the start's is (kErrOutTimerStartTimeout when
  // the timer stays busy); the command is written under the block bus's lock.
  void strobeCommandBit16WhenIdle(tStatus2& status) override;
  void setUpdateInterval(uint32_t interval, tStatus2& status) override;
  // While running, recounted from the timer first; a position the timer
  // cannot show leaves the count as it was and gives kErrValueTooLarge.
  const uint64_t& getGeneratedSampleCount(tStatus2& status) override;
  uint32_t getStatusBit21(tStatus2& status) override;
  uint32_t getStatusBit23(tStatus2& status) override;
  uint32_t getStatusBit25(tStatus2& status) override;
  uint32_t acknowledgeTrigger2Event(tStatus2& status) override;
  void enableTrigger2Events(tStatus2& status) override;
  void disableTrigger2Events(tStatus2& status) override;
  // A count of 1 to 256 (else kErrValueTooLarge, nothing written).
  void armWithBusStrobe(uint16_t count, tStatus2& status) override;
  uint32_t disarmWithBusStrobe(tStatus2& status) override;
  bool usesSegmentEvents() const override;
  bool usesFIFOEvents() const override;
  void attachSegmentObserver(iOutputTimingEventSink* observer, tStatus2& status) override;
  void detachSegmentObserver(tStatus2& status) override;
  uint32_t getSegmentEventSeen() const override { return _segment.eventSeen(); }
  void claimFirst(nVQQTM3R100::iPLLObserver* reporter, tStatus2& status) override;
  void releaseFirst(tStatus2& status) override;
  void claimSecond(nVQQTM3R100::iPLLObserver* reporter, tStatus2& status) override;
  void releaseSecond(tStatus2& status) override;
  void attachTrigger2Observer(iOutputTimingEventSink* observer, tStatus2& status) override;
  void detachTrigger2Observer(tStatus2& status) override;
  void setSampleCountObserver(iSampleCountObserver* observer, tStatus2& status) override;
  iOutputFIFOPrimitive* getFIFO() const override { return _fifo; }
  nVQQTM3R100::iHardwareEventNotifier* getEventNotifier() const override { return _notifier.get(); }
  int32_t getBlockErrorCode() const override;

  // For the derived controllers and the tests.
  tOutputHardwareEventNotifier* eventNotifier() const { return _notifier.get(); }
  tPLLObserverAdapter* pllAdapter() const { return _adapter.get(); }
  const tOutputTimingSettingsData& settings() const { return _settings; }
  nVQQTM3R100::iPLLObserver* firstClaim() const { return _claims[0]; }
  nVQQTM3R100::iPLLObserver* secondClaim() const { return _claims[1]; }
  bool isRunning() const { return _running != 0; }
  bool isInitialized() const { return _initialized; }
  const tSegmentUnit& segmentUnit() const { return _segment; }
  const tTrigger2Unit& trigger2Unit() const { return _trigger2; }
  const tGUID* deviceGuid() const { return _deviceGuid; }

 protected:
  bool usable(tStatus2& status) const;
  tOutTimer& timer() const { return *_binding->timer; }
  tOutTimerRecord& binding() const { return *_binding; }
  tQTM3OutputFIFOPrimitive& fifo() const { return *_fifo; }

 private:
  void claim(uint32_t slot, nVQQTM3R100::iPLLObserver* reporter, uint32_t line, tStatus2& status);
  void updateGeneratedSampleCount(tStatus2& status);
  void switchPLLTracking(bool on, tStatus2& status);

  // Kept for the board-specific timing limits the later families read.
  [[maybe_unused]] const tProductCapsRecord* _caps;
  const tGUID* _deviceGuid;
  nVQQTM3R100::iPLLObserver* _claims[2] = {};
  // Rebuilt by each setSettings, so that a copy that once failed does not
  // stay failed; its address (which the FIFO and the units keep) stays.
  tOutputTimingSettingsData _settings;
  tOutTimerRecord* _binding;
  iOutputBlockTranslator* _translator;
  tQTM3OutputFIFOPrimitive* _fifo;
  tBusInterface* _busInterface;
  nVQQTM3R100::iPLLPrimitive* _pll;
  tQTM3OutTimerInterruptDispatcher* _dispatcher = nullptr;
  bool _initialized = false;

  tSegmentUnit _segment;
  tStartUnit _startUnit;
  tUpdateCounterUnit _updateCounter;
  tModeUnit _mode;
  tUpdateIntervalUnit _updateInterval;
  tTrigger1Unit _trigger1;
  tStartTriggerUnit _startTrigger;
  tTrigger2Unit _trigger2;

  uint64_t _generated = 0;
  // 0 until the first arm: before it the timer's counters hold nothing of
  // this generation.
  uint32_t _running = 0;
  uint32_t _sampleCountObserverSet = 0;
  tModulePtr<tOutputHardwareEventNotifier> _notifier;
  tModulePtr<tPLLObserverAdapter> _adapter;
};

}  // namespace nVQTESSP100
