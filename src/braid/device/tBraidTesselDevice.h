// The board device of a USB board (the Onyx, Quartz and Jasper models on
// USB and the student device). It has no register window: everything it
// builds talks to an object on the board through the Braid transport the
// remote board driver owns and hands over (message dispatcher, event
// dispatcher, pool of transfer ids).
//
// The bring-up is a step table: the link (serial number, update check, the
// device's link preparation), the payload sizes, the calibration
// subsystem, hardware verification, the PLL with its post-flush strategy,
// the AI bundle and the AO bundle, the digital bundle with correlated DIO and change detection, the analog
// trigger. A simulated board (the ' sim' node) skips what needs the USB
// device and makes an event dispatcher of its own. A failing step deletes
// only what it was building; the destructor tears down whatever exists, in
// its own order.
//
// The link preparation's answer is deferred: a refusal does not stop the
// bring-up, and is reported only when every later step succeeded.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "primitives/device/tTesselDevice.h"
#include "support/moduleNew.h"

class tBraidTesselCalSubsystem;
namespace nVQTESSP100 {
class tBraidPLLPostFlushStrategy;
class tBraidQTM3AISubsystem;
class tBraidQTM3DIOSubsystem;
}  // namespace nVQTESSP100

class tBraidTesselDevice final : public tTesselDevice {
 public:
  static constexpr const char* kSource = "tBraidTesselDevice";
  // What the transport takes around a payload in one frame: the request
  // header and seal, and the reply's header, status block and seal.
  static constexpr uint16_t kRequestFrameOverhead = 12;
  static constexpr uint16_t kReplyFrameOverhead = 19;
  // The least payload the remote primitives can work with in either
  // direction (the AI front ends' requests carry four bytes).
  static constexpr uint16_t kMinimumPayload = 4;
  // How long the student device may answer the verification with "not
  // ready", and the pause between tries.
  static constexpr uint64_t kVerificationLimitMilliseconds = 10000;
  static constexpr uint64_t kVerificationPauseMilliseconds = 50;

  // The request and reply payload limits of a device: its frame sizes for
  // the OUT and the first IN endpoint (tControl method 13 on object 1 under
  // transfer id 0) less what a frame carries besides the payload. A frame
  // that leaves less than kMinimumPayload is kErrValueTooLarge (the
  // subtraction would wrap, or no call would fit); the limits are 0 on any
  // error.
  static void askPayloadSizes(nVQBXL100::iMessageDispatcher* transport, uint8_t outEndpoint, uint8_t inEndpoint,
                              uint16_t& maxRequestPayload, uint16_t& maxReplyPayload, tStatus2& status);

  // None of transport, events and pool is owned. `expectedVersion` is the
  // version the device is expected to report (copied; null is 0). Missing
  // transport, event dispatcher or pool: kErrMissingObject, one at most.
  tBraidTesselDevice(uint32_t nodeId, const tGUID& deviceGuid, nVQBXL100::iMessageDispatcher* transport,
                     nVQBXL100::iEventDispatcher* events, nVQBXL100::iBTIDPool* pool, const uint32_t* expectedVersion,
                     tTesselDeviceContext* context, tStatus2& status);
  ~tBraidTesselDevice() override;

  bool isSupportedBusKind(uint32_t kind) const override { return kind == kBusKindUSB; }

  // What the remote driver reads after a successful bring-up.
  tBraidTesselCalSubsystem* calibrationSubsystem() const { return _calibration.get(); }
  nVQTESSP100::tBraidPLLPostFlushStrategy* postFlushStrategy() const { return _postFlush.get(); }
  nVQTESSP100::tBraidQTM3AISubsystem* aiSubsystem() const { return _ai.get(); }
  uint16_t maxRequestPayload() const { return _maxRequestPayload; }
  uint16_t maxReplyPayload() const { return _maxReplyPayload; }
  // The event dispatcher the primitives subscribe with: the driver's, or on
  // a simulated board the device's own.
  nVQBXL100::iEventDispatcher* eventDispatcher() const { return _events; }
  bool ownsEventDispatcher() const { return _ownEvents != nullptr; }
  uint32_t expectedVersion() const { return _expectedVersion; }

 protected:
  void initializeHardware(tStatus2& status) override;

 private:
  struct tGlobalClassProxy;
  static const tStep<tBraidTesselDevice> kSteps[];

  bool stepTransport(tStatus2& status);
  bool stepLink(tStatus2& status);
  bool stepPayloadSizes(tStatus2& status);
  bool stepCalibration(tStatus2& status);
  bool stepHardwareVerification(tStatus2& status);
  bool stepPLL(tStatus2& status);
  bool stepPostFlushStrategy(tStatus2& status);
  bool stepAI(tStatus2& status);
  bool stepAO(tStatus2& status);
  bool stepDigitalIO(tStatus2& status);
  bool stepAnalogTrigger(tStatus2& status);
  bool stepDeferred(tStatus2& status);

  void verify(uint8_t btid, tStatus2& status);
  void retryVerification(uint8_t btid, tStatus2& status);

  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iEventDispatcher* _events;
  nVQBXL100::iBTIDPool* _pool;
  uint32_t _expectedVersion;
  // Made for a simulated board in place of the driver's.
  nVQBXL100::iEventDispatcher* _ownEvents = nullptr;
  tModulePtr<tGlobalClassProxy> _global;
  uint16_t _maxRequestPayload = 0;
  uint16_t _maxReplyPayload = 0;
  tModulePtr<tBraidTesselCalSubsystem> _calibration;
  tModulePtr<nVQTESSP100::tBraidPLLPostFlushStrategy> _postFlush;
  tModulePtr<nVQTESSP100::tBraidQTM3AISubsystem> _ai;
  // The link preparation's answer, merged at the end of the bring-up.
  tStatus2 _deferred;
};
