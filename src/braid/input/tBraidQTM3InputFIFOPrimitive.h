// The input FIFO of a USB board: the same interface as the QTM3 input FIFO,
// so the timing controller, the hardware-event notifier and the transfers use
// it as they use the local one. The samples travel over a bulk endpoint;
// this object only programs and flushes the device's FIFO object (tInputFIFO)
// and hands the device's FIFO events to whoever registered for them.
//
// Each remote call holds a transfer id of the FIFO's own reserver for that
// call only. A call that cannot have one sends nothing and reports the pool's
// code, so a step that was never made never looks as if it had been.
//
// Threads: the device's events arrive on the transport's thread, outside the
// caller's operations; everything both sides touch is atomic. Observers are
// set before arming and cleared after disarming.
#pragma once

#include <atomic>
#include <cstdint>

#include "braid/client/braidClasses.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"

struct tInputFIFOSettingsData;

namespace nVQTESSP100 {

class tBraidQTM3InputFIFOPrimitive : public tModuleObject,
                                     public iInputFIFOPrimitive,
                                     public nVQBXL100::iEventObserver {
 public:
  VQ_OBJECT_CASTS(tBraidQTM3InputFIFOPrimitive, iInputFIFOPrimitive)
  using tModuleObject::operator new;
  using tModuleObject::operator delete;

  static constexpr const char* kSource = "tBraidQTM3InputFIFOPrimitive";
  static constexpr uint16_t kClassId = 1361;
  static constexpr uint8_t kProgramMethod = 8;
  static constexpr uint8_t kFlushMethod = 10;
  static constexpr uint16_t kOverflowEvent = 2;
  static constexpr uint16_t kErrorEvent = 3;
  static constexpr uint32_t kNoEndpoint = 0xFFFFFFFFu;
  // Where the refusals and the reports are raised.
  static constexpr uint32_t kIsEmptyLine = 96;
  static constexpr uint32_t kStatusBit14Line = 108;
  static constexpr uint32_t kStatusBit13Line = 120;
  static constexpr uint32_t kStatusBit1Line = 132;
  static constexpr uint32_t kSample16Line = 162;
  static constexpr uint32_t kSample32Line = 172;
  static constexpr uint32_t kNoDispatcherLine = 319;
  static constexpr uint32_t kErrorEventLine = 399;

  // None of the pointers is owned. Makes the FIFO's reserver and attaches it
  // to the pool, then fills the overflow and error subscriptions, stopping at
  // the first failure (a FIFO without its reserver refuses every call with
  // kErrMissingObject).
  tBraidQTM3InputFIFOPrimitive(nVQBXL100::iMessageDispatcher* messages, nVQBXL100::iEventDispatcher* events,
                               nVQBXL100::iBTIDPool* pool, uint16_t objectId, const tProductCapsRecord* product,
                               tStatus2& status);
  ~tBraidQTM3InputFIFOPrimitive() override;
  tBraidQTM3InputFIFOPrimitive(const tBraidQTM3InputFIFOPrimitive&) = delete;
  tBraidQTM3InputFIFOPrimitive& operator=(const tBraidQTM3InputFIFOPrimitive&) = delete;

  // iInputFIFOPrimitive. What the device does not offer is refused with
  // kErrUnsupported.
  uint32_t isEmpty(tStatus2& status) override { return refuse(status, kIsEmptyLine); }
  uint32_t readStatusBit14(tStatus2& status) override { return refuse(status, kStatusBit14Line); }
  uint32_t readStatusBit13(tStatus2& status) override { return refuse(status, kStatusBit13Line); }
  uint32_t readStatusBit1(tStatus2& status) override { return refuse(status, kStatusBit1Line); }
  // The device's flush.
  uint32_t clear(tStatus2& status) override;
  uint16_t readSample16(tStatus2& status) override { return static_cast<uint16_t>(refuse(status, kSample16Line)); }
  uint32_t readSample32(tStatus2& status) override { return refuse(status, kSample32Line); }
  // The ninth entry is the endpoint setter here (setEndpoint); through the
  // interface it does nothing.
  void unsupported9(tStatus2&) override {}
  void setSettingsSource(const tInputFIFOSettingsData* settings) override { _settings = settings; }
  // Method 8 from the FIFO part of the settings. Without a settings source:
  // kErrMissingObject and nothing sent.
  void program(tStatus2& status) override;
  void enableInterrupt(tStatus2& status) override;
  void disableInterrupt(tStatus2&) override {}
  void unregisterCallbacks(tStatus2&) override {}
  // Each registers or removes its subscription with the device's event
  // dispatcher.
  void setObserver(iInputTimingEventSink* observer) override;
  void clearObserver() override;
  void setEventNotifier(nVQQTM3R100::iPLLObserver* notifier) override;
  void clearEventNotifier() override;
  // The last entry is the flush.
  void unsupported19(tStatus2& status) override { flush(status); }

  // Method 10.
  void flush(tStatus2& status);
  // The bulk transfer's endpoint; kNoEndpoint while none is linked.
  void setEndpoint(uint32_t endpoint) { _endpoint.store(endpoint); }
  uint32_t endpoint() const { return _endpoint.load(); }
  // Set by the device's overflow event, cleared at enableInterrupt; the
  // timing controller's checkStatus reads it.
  uint32_t overflowed() const { return _overflow.load(); }
  uint16_t objectId() const { return _objectId; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

  // iEventObserver. Overflow (event 2) sets the flag and reaches the
  // observer; an error event (3) reaches the notifier as
  // kErrRemoteInputFIFOError.
  uint32_t onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                         const uint8_t* payload, const uint8_t* payloadEnd, tStatus2& status) override;

 protected:
  // For the student device's variant.
  nVQBXL100::iEventDispatcher* eventDispatcher() const { return _events; }
  nVQQTM3R100::iPLLObserver* eventNotifier() const { return _notifier.load(); }
  void clearOverflow() { _overflow.store(0); }

 private:
  uint32_t refuse(tStatus2& status, uint32_t line);
  // Fills one subscription of this FIFO.
  void subscribe(nVQBXL100::tEventSubscription& subscription, uint16_t eventId, tStatus2& status);

  const tInputFIFOSettingsData* _settings = nullptr;
  nVQBXL100::iEventDispatcher* _events;
  std::atomic<nVQQTM3R100::iPLLObserver*> _notifier{nullptr};
  const tProductCapsRecord* _product;
  nVQBXL100::iMessageDispatcher* _messages;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  uint16_t _objectId;
  nVQBXL100::tEventSubscription _overflowSubscription;
  nVQBXL100::tEventSubscription _errorSubscription;
  std::atomic<uint32_t> _overflow{0};
  std::atomic<uint32_t> _endpoint{kNoEndpoint};
  std::atomic<iInputTimingEventSink*> _observer{nullptr};
};

// The student device's input FIFO: always object 2 on the device, and it
// also passes the device's fault events (class 3217) to the notifier, each
// as the fault's own negative code or kErrStudentFaultWithoutCode when it
// carries none.
class tEduLAB_BraidQTM3InputFIFOPrimitive final : public tBraidQTM3InputFIFOPrimitive {
 public:
  VQ_OBJECT_CASTS(tEduLAB_BraidQTM3InputFIFOPrimitive, tBraidQTM3InputFIFOPrimitive)
  static constexpr const char* kSource = "tEduLAB_BraidQTM3InputFIFOPrimitive";
  static constexpr uint16_t kObjectId = 2;
  static constexpr uint16_t kFaultClassId = nBraidClass::kEduLABEventSource;
  static constexpr uint16_t kFaultEvent = kEduLABFaultEvent;
  static constexpr uint32_t kFaultLine = 100;

  // The object id it is given is not used.
  tEduLAB_BraidQTM3InputFIFOPrimitive(nVQBXL100::iMessageDispatcher* messages, nVQBXL100::iEventDispatcher* events,
                                      nVQBXL100::iBTIDPool* pool, uint16_t objectId,
                                      const tProductCapsRecord* product, tStatus2& status);
  ~tEduLAB_BraidQTM3InputFIFOPrimitive() override;

  // Also subscribe to and drop the fault events.
  void enableInterrupt(tStatus2& status) override;
  void disableInterrupt(tStatus2& status) override;

  bool faultsSubscribed() const { return _subscribed.load() != 0; }

  uint32_t onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                         const uint8_t* payload, const uint8_t* payloadEnd, tStatus2& status) override;

 private:
  nVQBXL100::tEventSubscription _faultSubscription;
  std::atomic<uint32_t> _subscribed{0};
};

}  // namespace nVQTESSP100
