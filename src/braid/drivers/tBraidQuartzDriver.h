// The driver of the USB boards whose FPGA the host loads: the board holds
// no image of its own, and the caller hands the bitstream to driver command
// 57, which sends it over the board's bulk download endpoint to the
// device's FPGA loader. Everything else is the USB board driver's. The
// framework creates it by the name "nVQTESSL100::tBraidQuartzDriver".
#pragma once

#include <cstdint>

#include "braid/drivers/braidDriverCommands.h"
#include "braid/drivers/tBraidTesselDriver.h"

namespace nVQTESSL100 {

class tBraidQuartzDriver final : public tBraidTesselDriver {
 public:
  static constexpr const char* kRegisteredName = "nVQTESSL100::tBraidQuartzDriver";
  static constexpr const char* kSource = "tBraidQuartzDriver";
  static constexpr uint32_t kFPGADownloadCommand = 57;

  tBraidQuartzDriver() = default;

  // The USB board driver's initialize; then the interface and alternate
  // setting of the download endpoint from the link's endpoint records (no
  // records: kErrMissingObject; no download endpoint: 0 and 0, nothing is
  // selected around a download).
  void initialize(const tGUID& identifier, uint32_t deviceNodeId, tStatus2& status) override;
  // 57 is the FPGA download; every other code is the USB board driver's.
  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override;

  const tFPGADownloadSetting& downloadSetting() const { return _downloadSetting; }

  VQ_OBJECT_CASTS(tBraidQuartzDriver, tBraidTesselDriver)

 private:
  // Not yet looked up: all ones.
  tFPGADownloadSetting _downloadSetting{0xFFFFFFFF, 0xFFFFFFFF};
};

}  // namespace nVQTESSL100
