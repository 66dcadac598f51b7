// The link of a simulated board: no streams, only the message dispatcher
// the platform makes for the board's node and an event dispatcher over it.
// Construction leaves both or neither.
#pragma once

#include "braid/transport/iBraidStreamManager.h"
#include "primitives/device/tTesselDevice.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

class tBraidStreamManager final : public iBraidStreamManager {
 public:
  static constexpr const char* kSource = "tBraidStreamManager";

  tBraidStreamManager(const tTesselDeviceContext& context, tStatus2& status);
  ~tBraidStreamManager() override;
  tBraidStreamManager(const tBraidStreamManager&) = delete;
  tBraidStreamManager& operator=(const tBraidStreamManager&) = delete;

  // A simulated board has no pipes: each gives kErrUnsupported (a
  // stream, null).
  nVQYOQZ100::iUSBStream* openStream(const nVQYOQZ100::tBulkStreamParameterUSB& parameter,
                                     tStatus2& status) override;
  void closeStream(nVQYOQZ100::iUSBStream* stream, tStatus2& status) override;
};

}  // namespace nVQTESSP100
