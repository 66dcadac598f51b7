// The link of a USB board: its control stream, the two bulk pipes the
// Braid messages travel over and the interrupt pipe of its events, the
// message and event dispatchers made over them, and the serial number
// published on the board's node once messages can flow.
//
// Construction either leaves everything standing or, on any failure,
// nothing: no dispatcher and no stream open.
#pragma once

#include <cstdint>

#include "braid/transport/iBraidStreamManager.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/device/tTesselDevice.h"
#include "status/tStatus2.h"
#include "usb/usbDevice.h"

namespace nVQTESSP100 {

class tUSBBraidStreamManager final : public iBraidStreamManager {
 public:
  static constexpr const char* kSource = "tUSBBraidStreamManager";
  // The message dispatcher's buffer size and payload bound, the event
  // dispatcher's packet size, as the transport takes them.
  static constexpr uint32_t kMessageBufferSize = 4096;
  static constexpr uint32_t kMessagePayloadBound = 252;
  static constexpr uint32_t kInterruptPacketSize = 64;

  // The node's USB device object must exist (else kErrMissingObject), and
  // so must the product's bus descriptor with its three pipes (else
  // kErrNotAllowed).
  tUSBBraidStreamManager(const tTesselDeviceContext& context, const tProductCapsRecord* product, tStatus2& status);
  ~tUSBBraidStreamManager() override;
  tUSBBraidStreamManager(const tUSBBraidStreamManager&) = delete;
  tUSBBraidStreamManager& operator=(const tUSBBraidStreamManager&) = delete;

  // A pipe of the board, through its USB device object.
  nVQYOQZ100::iUSBStream* openStream(const nVQYOQZ100::tBulkStreamParameterUSB& parameter,
                                     tStatus2& status) override;
  void closeStream(nVQYOQZ100::iUSBStream* stream, tStatus2& status) override;

 private:
  // Destroys the dispatchers, then closes the streams (second bulk, first
  // bulk, control, interrupt), each step on its own status merged into the
  // caller's.
  void tearDown(tStatus2& status);

  nVQYOQZ100::iUSBDevice* _device = nullptr;
  nVQYOQZ100::iUSBStream* _control = nullptr;
  nVQYOQZ100::iUSBStream* _firstBulk = nullptr;   // into the host
  nVQYOQZ100::iUSBStream* _secondBulk = nullptr;  // out of the host
  nVQYOQZ100::iUSBStream* _interrupt = nullptr;
};

}  // namespace nVQTESSP100
