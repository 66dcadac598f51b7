// Change detection on a USB board: the device's change detection
// (tChangeDetection, class 1329, object 0) watches the port-0 and PFI lines
// the settings name, reports each change as its event 1, and keeps the line
// states of each change (a pair of u32: port 0, PFI) until they are read.
// A read fetches the pairs in batches of as many as one reply holds, puts
// each pair into the bundle's two software-cached lines and has the
// framework's sample reader build the sample from them.
//
//   commit 9    start 10 (u8 notify, u8 0), then 8 (the four masks)
//   read 11 (u32 wanted, u32 time left) -> u32 array of 2 x wanted
//   stop 8 (all zero), then 12    uncommit 13    checkAndClearLoss 14 -> u8
//
// A finite task ends by itself once its samples were delivered; every read
// after that fails with kErrChangeDetectionFinished until the next start.
// A continuous task asks for what the read wants, without limit. A device
// error ends a read; the samples already in the buffer are returned.
//
// The read, the event and abort may run on three threads: the counters and
// flags they share are atomics, and abort ends the exchange under way
// through the transport. An object created by name has no device: its
// requests answer kErrMissingObject.
#pragma once

#include <atomic>
#include <cstdint>

#include "braid/client/braidCall.h"
#include "braid/digital/tBraidSoftwareCachedImmedDigPrimitive.h"
#include "braidtransport/transport.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"

namespace nVQTESSP100 {

class tBraidQTM3ChangeDetectionPrimitive final : public tQTM3ChangeDetectionPrimitive,
                                                 public nVQBXL100::iEventObserver {
 public:
  static constexpr const char* kSource = "tBraidQTM3ChangeDetectionPrimitive";
  static constexpr uint16_t kObjectId = 0;
  static constexpr uint16_t kChangeEvent = 1;
  static constexpr uint8_t kMasksMethod = 8;
  static constexpr uint8_t kCommitMethod = 9;
  static constexpr uint8_t kStartMethod = 10;
  static constexpr uint8_t kReadMethod = 11;
  static constexpr uint8_t kStopMethod = 12;
  static constexpr uint8_t kUncommitMethod = 13;
  static constexpr uint8_t kLossMethod = 14;
  // One change sample on the wire: two u32.
  static constexpr uint32_t kPairBytes = 8;

  tBraidQTM3ChangeDetectionPrimitive();
  // The transport, event dispatcher, pool and the two cached lines are the
  // device's and the bundle's, not owned. `maxReplyPayload` is the most
  // result bytes one reply carries. Makes the reserver when a pool is given
  // and fills the subscription (a setter without implementation:
  // kErrOutOfMemory).
  tBraidQTM3ChangeDetectionPrimitive(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iEventDispatcher* events,
                                     nVQBXL100::iBTIDPool* pool, uint32_t maxReplyPayload,
                                     tBraidSoftwareCachedImmedDigPrimitive* port0Line,
                                     tBraidSoftwareCachedImmedDigPrimitive* pfiLine, tStatus2& status);
  // When subscribed, unsubscribes (errors dropped); destroys the reserver.
  ~tBraidQTM3ChangeDetectionPrimitive() override;

  // Up to `count` samples of the committed size. A null buffer gives
  // kErrNotAllowed; a reply payload too small for one pair kErrNotAllowed
  // (nothing is sent: the read could never end); a reply whose array is not
  // the pairs asked for kErrNotAllowed, and its pairs are not used.
  uint32_t read(uint32_t count, uint32_t timeoutMilliseconds, void* buffer, const uint8_t* mask,
                nVQTEBQ100::iStreamTimeObserver* observer, tStatus2& status) override;
  // The sample size taken from the settings, the reserver reset (a
  // cancelled task's reserver takes ids again), method 9.
  void commit(tStatus2& status) override;
  // The counters cleared; with a scheduler action: the action started and
  // the change event subscribed; then method 10 and method 8.
  void start(tStatus2& status) override;
  // Method 8 with zero masks and method 12, then (whatever they gave) the
  // subscription taken back and the scheduler action stopped and let go.
  void stop(tStatus2& status) override;
  // Method 13.
  void uncommit(tStatus2& status) override;
  // Method 14: 1 when the device reports a change lost. A failed request
  // answers 0 (the stream's loss check has no status to report into).
  uint32_t checkAndClearLoss() override;
  // Marks the read aborted and ends its exchange; the read returns what it
  // has. The mark stays until the next start.
  void abort(tStatus2& status) override;
  void setSampleReader(iChangeSampleReader* reader, tStatus2& status) override;

  // iEventObserver: event 1 counts a change and tells the scheduler action;
  // other events are taken and change nothing.
  uint32_t onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                         const uint8_t* payload, const uint8_t* payloadEnd, tStatus2& status) override;

  uint64_t eventCount() const { return _eventCount.load(); }
  uint64_t delivered() const { return _delivered; }
  bool isDone() const { return _done != 0; }
  bool isAborted() const { return _abort.load() != 0; }
  bool isSubscribed() const { return _subscribed != 0; }
  uint32_t sampleSize() const { return _sampleSize; }

  VQ_OBJECT_CASTS(tBraidQTM3ChangeDetectionPrimitive, tQTM3ChangeDetectionPrimitive)

 private:
  void call(const tRequestShape& request, tStatus2& status);
  // Method 11 for n pairs into `pairs`; false (the status set) on a failed
  // request or an array of another length.
  bool fetch(const tRemoteObjectProxy& proxy, uint32_t n, uint32_t timeLeft, tU32Vector& pairs, tStatus2& status);

  nVQBXL100::iMessageDispatcher* _transport = nullptr;
  nVQBXL100::iEventDispatcher* _events = nullptr;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  tBraidSoftwareCachedImmedDigPrimitive* _port0Line = nullptr;
  tBraidSoftwareCachedImmedDigPrimitive* _pfiLine = nullptr;
  iChangeSampleReader* _reader = nullptr;
  nVQBXL100::tEventSubscription _subscription;
  uint32_t _subscribed = 0;
  uint32_t _maxReplyPayload = 0;
  uint32_t _sampleSize = 0;
  uint64_t _delivered = 0;
  uint32_t _done = 0;
  std::atomic<uint64_t> _eventCount{0};
  std::atomic<uint32_t> _abort{0};
};

}  // namespace nVQTESSP100
