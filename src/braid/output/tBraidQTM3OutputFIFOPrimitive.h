// The output FIFO of an output block of a USB board: the FIFO object on the
// device (tOutputFIFO, class 1377) programmed, switched and fed through
// Braid requests. The samples of a buffered generation travel over a bulk
// endpoint, not through this object; what it sends itself is the FIFO's
// programming, its transfer switch, its start and, for the remote immediate
// port, single sample words.
//
// The device's FIFO events (1: the block's own error, 2: the FIFO ran dry)
// become three flags that stand in for the output timer's status bits the
// notifier's FIFO error handling reads on a bridge board. They are written
// on the transport's event thread and read on the caller's, so they are
// atomics; so is the event observer.
//
// Every remote operation is one call under a transfer id of the FIFO's own
// reserver, held for that call only. No reserver or no transport:
// kErrMissingObject. No free id: the pool's code (kErrBraidNoTransferId), and
// nothing is sent.
#pragma once

#include <atomic>
#include <cstdint>

#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/output/iOutputFIFOPrimitive.h"
#include "primitives/output/outputTimingSettingsData.h"

namespace nVQTESSP100 {

class tBraidQTM3OutputFIFOPrimitive : public iOutputFIFOPrimitive, public nVQBXL100::iEventObserver {
 public:
  VQ_OBJECT_CASTS(tBraidQTM3OutputFIFOPrimitive, iOutputFIFOPrimitive)

  static constexpr const char* kSource = "tBraidQTM3OutputFIFOPrimitive";
  // Where the operations the device's FIFO does not have refuse
  // (kErrUnsupported), and where a sample buffer that cannot be had is
  // reported.
  static constexpr uint32_t kSampleBufferLine = 120;
  static constexpr uint32_t kIsState3Line = 156;
  static constexpr uint32_t kIsState2Line = 165;
  static constexpr uint32_t kGetStatusBit17Line = 174;
  static constexpr uint32_t kStartLine = 201;
  static constexpr uint32_t kAcknowledgeEventsLine = 322;
  static constexpr uint32_t kEnableEventsLine = 330;
  static constexpr uint32_t kDisableEventsLine = 338;
  static constexpr uint32_t kChannelOrderLine = 407;

  // The device object's methods.
  static constexpr uint8_t kSetTransferEnableMethod = 8;
  static constexpr uint8_t kProgramMethod = 9;
  static constexpr uint8_t kWriteSamplesMethod = 10;
  static constexpr uint8_t kStartMethod = 11;
  // The device's FIFO events.
  static constexpr uint16_t kBlockErrorEvent = 1;
  static constexpr uint16_t kUnderflowEvent = 2;
  // An endpoint value that names no stream.
  static constexpr uint32_t kNoEndpoint = 0xFFFFFFFFu;
  // What one byte block carries at most (its 16-bit length counts itself).
  static constexpr uint32_t kLargestBlock = 0xFFFF - 2;

  // The dispatchers and the pool are the device's, the product record the
  // board's; none is owned. The FIFO makes its own reserver and attaches it
  // to the pool (a reserver that cannot be made or attached is not kept:
  // the calls then give kErrMissingObject), then fills its two event
  // subscriptions.
  tBraidQTM3OutputFIFOPrimitive(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iEventDispatcher* events,
                                nVQBXL100::iBTIDPool* pool, uint16_t objectId, const tProductCapsRecord* caps,
                                tStatus2& status);
  // Destroys the reserver; when subscribed, unsubscribes (errors dropped).
  ~tBraidQTM3OutputFIFOPrimitive() override;
  tBraidQTM3OutputFIFOPrimitive(const tBraidQTM3OutputFIFOPrimitive&) = delete;
  tBraidQTM3OutputFIFOPrimitive& operator=(const tBraidQTM3OutputFIFOPrimitive&) = delete;

  // iOutputFIFOPrimitive
  // Method 10: the bytes as one byte block, last byte first (the order the
  // device takes a sample word in). More than kLargestBlock bytes:
  // kErrBraidBufferOverflow and nothing sent. Returns the bytes sent, 0 on any
  // failure.
  uint32_t writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) override;
  bool isState1(tStatus2& status) override;
  bool isState3(tStatus2& status) override;
  bool isState2(tStatus2& status) override;
  uint32_t getStatusBit17(tStatus2& status) override;
  uint32_t getStatusBit26(tStatus2& status) override;
  void start(tStatus2& status) override;
  // Method 11 on every call; the state-1 flag is set whenever an id was
  // held for it.
  void startIfNotStarted(tStatus2& status) override;
  // Method 8 with the value.
  void setTransferEnable(uint8_t value, tStatus2& status) override;
  void setEndpoint(uint32_t value, tStatus2& status) override;
  void resetEndpoint(tStatus2& status) override;
  // A null observer gives kErrMissingObject.
  void attachEventObserver(iOutputTimingEventSink* observer, tStatus2& status) override;
  void detachEventObserver(tStatus2& status) override;
  void acknowledgeEvents(tStatus2& status) override;
  void enableEvents(tStatus2& status) override;
  void disableEvents(tStatus2& status) override;
  // Set by the device's block-error event; the controller's bit 25.
  uint32_t getStatusBit25Flag() const { return _bit25.load(); }

  // For the timing controller of the same block.
  // Its settings copy, which program reads (not owned).
  void setSettings(const tOutputTimingSettingsData* settings) { _settings = settings; }
  // Method 9: the low byte of each channel-order word as a byte block, the
  // translated FIFO mode and the low byte of the FIFO flag. Settings not
  // yet set: kErrMissingObject; a failed list: kErrOutOfMemory; a FIFO mode
  // outside 0..3: kErrNotAllowed and nothing sent.
  void program(tStatus2& status);
  // Events 2 and 1 of this FIFO, while an event observer is attached. A
  // second registration that fails takes the first back.
  void subscribe(tStatus2& status);
  void unsubscribe(tStatus2& status);

  // iEventObserver: the flags, then the observer. Returns 1 (0 on an error
  // status).
  uint32_t onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                         const uint8_t* payload, const uint8_t* payloadEnd, tStatus2& status) override;

  uint16_t objectId() const { return _objectId; }
  uint32_t endpoint() const { return _endpoint; }
  bool isSubscribed() const { return _subscribed != 0; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }
  iOutputTimingEventSink* eventObserver() const { return _observer.load(); }

 private:
  void refuse(uint32_t line, tStatus2& status) const;
  void fillSubscription(nVQBXL100::tEventSubscription& subscription, uint16_t eventId, tStatus2& status);

  const tOutputTimingSettingsData* _settings = nullptr;
  const tProductCapsRecord* _caps;
  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iEventDispatcher* _events;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  uint32_t _subscribed = 0;
  uint32_t _endpoint = kNoEndpoint;
  nVQBXL100::tEventSubscription _underflowSubscription;
  nVQBXL100::tEventSubscription _blockErrorSubscription;
  std::atomic<uint32_t> _state1{0};
  std::atomic<uint32_t> _bit26{0};
  std::atomic<uint32_t> _bit25{0};
  uint16_t _objectId;
  std::atomic<iOutputTimingEventSink*> _observer{nullptr};
};

}  // namespace nVQTESSP100
