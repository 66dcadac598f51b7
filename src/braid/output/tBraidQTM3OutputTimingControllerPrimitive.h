// The output timing controller of an output block of a USB board: the
// timing object on the device (tOutputTiming, class 1376) driven through
// Braid requests, with the settings record, programming parameters and
// operations of the bridge boards' controller, so that the output timing
// supervisor, the output hardware-event notifier and the bulk output
// transfer drive it the same way. What the device object does not offer is
// refused with kErrUnsupported.
//
// The remote object id picks the device object and the family of enum
// translators for the selects and polarities: 0 the AO block's, any other
// the CDO block's.
//
// The device reports segment events (1), sample-count events (2) and
// sample-count errors (3) for this object; arm subscribes to what the
// settings and observers ask for and disarm takes it back. The flags and
// the counter those events change, and the observers they reach, are
// atomics: events arrive on the transport's thread.
//
// Every remote operation is one call under a transfer id of the
// controller's own reserver, held for that call only. No reserver or no
// transport: kErrMissingObject. No free id: the pool's code
// (kErrBraidNoTransferId), nothing is sent, and the operation's local effect
// does not happen (stop still stops).
#pragma once

#include <atomic>
#include <cstdint>

#include "braid/client/braidCall.h"
#include "braid/output/tBraidQTM3OutputFIFOPrimitive.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "objects/tGUID.h"
#include "primitives/output/iOutputTimingController.h"
#include "primitives/output/tOutputHardwareEventNotifier.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"
#include "support/tPLLObserverAdapter.h"
#include "support/tVector.h"

namespace nVQTESSP100 {

class tBraidQTM3OutputTimingControllerPrimitive : public iOutputTimingController, public nVQBXL100::iEventObserver {
 public:
  VQ_OBJECT_CASTS(tBraidQTM3OutputTimingControllerPrimitive, iOutputTimingController)

  static constexpr const char* kSource = "tBraidQTM3OutputTimingControllerPrimitive";
  // Where a failing operation reports; the refusals are kErrUnsupported.
  static constexpr uint32_t kNoSegmentObserverLine = 299;
  static constexpr uint32_t kGetStatusBit21Line = 533;
  static constexpr uint32_t kAcknowledgeTrigger2EventLine = 543;
  static constexpr uint32_t kEnableTrigger2EventsLine = 552;
  static constexpr uint32_t kDisableTrigger2EventsLine = 561;
  static constexpr uint32_t kArmWithBusStrobeLine = 570;
  static constexpr uint32_t kDisarmWithBusStrobeLine = 579;
  static constexpr uint32_t kClaimSecondLine = 693;
  static constexpr uint32_t kAttachTrigger2ObserverLine = 716;
  static constexpr uint32_t kDetachTrigger2ObserverLine = 725;
  static constexpr uint32_t kSampleCountEventLine = 833;

  // The device object's methods.
  static constexpr uint8_t kMethod8 = 8;
  static constexpr uint8_t kMethod9 = 9;
  static constexpr uint8_t kCommitMethod = 10;
  static constexpr uint8_t kArmMethod = 11;
  static constexpr uint8_t kStartMethod = 12;
  static constexpr uint8_t kStopMethod = 13;
  static constexpr uint8_t kDisarmMethod = 14;
  static constexpr uint8_t kUncommitMethod = 15;
  static constexpr uint8_t kTrigger1EnableMethod = 16;
  static constexpr uint8_t kStrobeMethod = 17;
  static constexpr uint8_t kUpdateIntervalMethod = 18;
  static constexpr uint8_t kPositionsMethod = 19;
  static constexpr uint8_t kCycleCountMethod = 23;
  static constexpr uint8_t kCycleSeenMethod = 24;
  // The device's events of this object.
  static constexpr uint16_t kSegmentEvent = 1;
  static constexpr uint16_t kSampleCountEvent = 2;
  static constexpr uint16_t kSampleCountErrorEvent = 3;
  // Method 10's payload: 5 u32 then 22 u8.
  static constexpr size_t kCommitPayloadBytes = 42;

  // The dispatchers, pool, FIFO, GUID and PLL are the board's and not
  // owned; the PLL may be null. The controller builds its notifier (over
  // itself and the caps record), its reserver (attached to the pool) and,
  // with a PLL, the adapter around the notifier's PLL side, added to the
  // PLL; a step that fails leaves its member null with the status set, and
  // the rest is not built.
  tBraidQTM3OutputTimingControllerPrimitive(const tProductCapsRecord* caps, nVQBXL100::iMessageDispatcher* transport,
                                            nVQBXL100::iEventDispatcher* events, nVQBXL100::iBTIDPool* pool,
                                            tBraidQTM3OutputFIFOPrimitive* fifo, const tGUID* deviceGuid,
                                            uint16_t objectId, nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status);
  // Destroys the reserver, takes the adapter off the PLL, detaches the
  // notifier's observer (the FIFO must still exist), and unsubscribes what
  // arm subscribed; nothing of it is reported.
  ~tBraidQTM3OutputTimingControllerPrimitive() override;
  tBraidQTM3OutputTimingControllerPrimitive(const tBraidQTM3OutputTimingControllerPrimitive&) = delete;
  tBraidQTM3OutputTimingControllerPrimitive& operator=(const tBraidQTM3OutputTimingControllerPrimitive&) = delete;

  // iOutputTimingController
  // A copy whose list failed: kErrOutOfMemory (a later good copy recovers);
  // else the FIFO reads its programming from the copy.
  void setSettings(const tOutputTimingSettingsData& settings, tStatus2& status) override;
  void setProgrammingParams(const tOutputProgrammingParams& params, tStatus2& status) override;
  // Method 10, then the FIFO's programming. A value a translator refuses:
  // kErrNotAllowed, method 10 is not sent, uncommit runs and the FIFO is left
  // as it was.
  void commit(tStatus2& status) override;
  // Method 11 (the FIFO's endpoint byte, whether a sample-count observer is
  // set), then the subscriptions and the PLL. Any failure disarms again.
  void arm(tStatus2& status) override;
  void start(tStatus2& status) override;
  // Method 13; stops counting whatever the device said and reports it.
  void stop(tStatus2& status) override;
  void disarm(tStatus2& status) override;
  void uncommit(tStatus2& status) override;
  void setTrigger1Enable(uint32_t value, tStatus2& status) override;
  void strobeCommandBit16WhenIdle(tStatus2& status) override;
  // The interval is kept only when the device took it.
  void setUpdateInterval(uint32_t interval, tStatus2& status) override;
  // While running, asked of the device first (methods 19, 24, 23); a failed
  // request, or positions a generation of this shape cannot show
  // (kErrValueTooLarge), leave the count as it was.
  const uint64_t& getGeneratedSampleCount(tStatus2& status) override;
  uint32_t getStatusBit21(tStatus2& status) override;
  uint32_t getStatusBit23(tStatus2& status) override;
  // The FIFO's block-error flag; the status is not looked at.
  uint32_t getStatusBit25(tStatus2& status) override;
  uint32_t acknowledgeTrigger2Event(tStatus2& status) override;
  void enableTrigger2Events(tStatus2& status) override;
  void disableTrigger2Events(tStatus2& status) override;
  void armWithBusStrobe(uint16_t count, tStatus2& status) override;
  uint32_t disarmWithBusStrobe(tStatus2& status) override;
  bool usesSegmentEvents() const override;
  bool usesFIFOEvents() const override;
  void attachSegmentObserver(iOutputTimingEventSink* observer, tStatus2& status) override;
  void detachSegmentObserver(tStatus2& status) override;
  uint32_t getSegmentEventSeen() const override { return _segmentEventSeen.load(); }
  // No check: a later claimant replaces an earlier one, null empties it.
  void claimFirst(nVQQTM3R100::iPLLObserver* reporter, tStatus2& status) override;
  void releaseFirst(tStatus2& status) override;
  // A null claimant or a taken slot: kErrNotAllowed.
  void claimSecond(nVQQTM3R100::iPLLObserver* reporter, tStatus2& status) override;
  void releaseSecond(tStatus2& status) override;
  void attachTrigger2Observer(iOutputTimingEventSink* observer, tStatus2& status) override;
  void detachTrigger2Observer(tStatus2& status) override;
  // Kept; the subscriptions follow at the next arm.
  void setSampleCountObserver(iSampleCountObserver* observer, tStatus2& status) override;
  iOutputFIFOPrimitive* getFIFO() const override { return _fifo; }
  nVQQTM3R100::iHardwareEventNotifier* getEventNotifier() const override { return _notifier.get(); }
  // Object 0: kErrAOBlockUnderflow; 1: kErrCDOBlockError; any other:
  // kErrNotAllowed (returned, not raised).
  int32_t getBlockErrorCode() const override;

  // Method 8 with the bytes 1 and 0; the argument is not used.
  void sendMethod8(uint32_t unused, tStatus2& status);
  // Method 9 with the array.
  void sendMethod9(const tVector<uint32_t>& words, tStatus2& status);

  // iEventObserver: segment, sample-count and sample-count-error events.
  uint32_t onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                         const uint8_t* payload, const uint8_t* payloadEnd, tStatus2& status) override;

  // For the derived controllers and the tests.
  uint16_t objectId() const { return _objectId; }
  const tGUID* deviceGuid() const { return _deviceGuid; }
  tOutputHardwareEventNotifier* eventNotifier() const { return _notifier.get(); }
  tPLLObserverAdapter* pllAdapter() const { return _adapter.get(); }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }
  const tOutputTimingSettingsData& settings() const { return _settings; }
  nVQQTM3R100::iPLLObserver* firstClaim() const { return _firstClaimant.load(); }
  nVQQTM3R100::iPLLObserver* secondClaim() const { return _secondClaimant; }
  bool isRunning() const { return _running != 0; }
  bool segmentSubscribed() const { return _segmentSubscribed != 0; }
  bool sampleCountSubscribed() const { return _sampleCountSubscribed != 0; }
  uint64_t sampleCountEvents() const { return _sampleCountEvents.load(); }

 protected:
  // One call of this controller's object under an id of its reserver.
  void call(const tRequestShape& request, tStatus2& status);
  nVQBXL100::iMessageDispatcher* transport() const { return _transport; }
  nVQBXL100::iEventDispatcher* events() const { return _events; }

 private:
  // Method 10's payload from the settings and parameters; each refusal is
  // kErrNotAllowed with its translator's place and the first one stays.
  void encodeCommit(uint8_t (&payload)[kCommitPayloadBytes], tStatus2& status) const;
  // Adds or removes the subscription to one of the controller's three
  // events. The subscriptions are built with the controller, so taking one
  // away never needs memory: a teardown that meets a failed allocation
  // still leaves no subscription behind for a controller that is gone.
  void subscribeTo(uint16_t eventId, bool add, tStatus2& status);
  nVQBXL100::tEventSubscription* subscriptionFor(uint16_t eventId);
  void unsubscribeSampleCount(tStatus2& status);
  void updateGeneratedSampleCount(tStatus2& status);
  void switchPLLTracking(bool on, tStatus2& status);

  uint32_t _params[kOutputProgrammingParamCount] = {};
  tBraidQTM3OutputFIFOPrimitive* _fifo;
  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  tOutputTimingSettingsData _settings;
  std::atomic<nVQQTM3R100::iPLLObserver*> _firstClaimant{nullptr};
  nVQQTM3R100::iPLLObserver* _secondClaimant = nullptr;
  // Kept for the derived controllers' error reports.
  const tGUID* _deviceGuid;
  nVQBXL100::iEventDispatcher* _events;
  nVQBXL100::tEventSubscription _segmentSubscription;
  nVQBXL100::tEventSubscription _sampleCountSubscription;
  nVQBXL100::tEventSubscription _sampleCountErrorSubscription;
  uint64_t _generated = 0;
  // 0 until the first arm: before it the device holds no generation to
  // count.
  uint32_t _running = 0;
  std::atomic<iSampleCountObserver*> _sampleCountObserver{nullptr};
  std::atomic<uint32_t> _segmentEventSeen{0};
  std::atomic<iOutputTimingEventSink*> _segmentObserver{nullptr};
  uint16_t _objectId;
  nVQQTM3R100::iPLLPrimitive* _pll;
  tModulePtr<tPLLObserverAdapter> _adapter;
  tModulePtr<tOutputHardwareEventNotifier> _notifier;
  uint32_t _sampleCountObserverSet = 0;
  uint32_t _sampleCountSubscribed = 0;
  std::atomic<uint64_t> _sampleCountEvents{0};
  uint32_t _segmentSubscribed = 0;
};

}  // namespace nVQTESSP100
