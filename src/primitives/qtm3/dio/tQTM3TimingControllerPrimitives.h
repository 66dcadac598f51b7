// The two timing controllers of an XQSG accessory. Hardware timing moves
// bytes through board services 0x10 (write: the byte out; read: the byte
// in) with a start pulse and a busy bit (0x16 bit 0), and owns 0x12 bits 5
// (mode), 6 (start pulse) and 7 (enable). Software timing owns 0x12 bit 0
// and refuses to change it while hardware timing is enabled.
#pragma once

#include <cstdint>

#include "digital/iXQSGPrims.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3HWTimingControllerPrimitive final : public tModuleObject, public nVQHUQ100::iXQSG_HWTimingController {
 public:
  // The map is the board's, not owned; no register access. `simulated` is
  // the board's simulated-device flag: a simulated board's transfers are
  // never busy. A null map gives kErrMissingObject from every operation.
  tQTM3HWTimingControllerPrimitive(tBrdServices* services, uint32_t simulated)
      : _services(services), _simulated(simulated) {}

  // 0x12 bit 0 := 1, bit 5 := 1 (mode 1), bit 7 := 0: one write, the read-back.
  void initialize(tStatus2& status);

  void enable(tStatus2& status) override;
  void disable(tStatus2& status) override;
  // Mode 1 sets bit 5, mode 0 clears it; any other mode is recorded and
  // changes no bit.
  void setMode(uint32_t mode, tStatus2& status) override;
  // Disabled: kErrAccessoryTimingState. Else the start pulse (bit 6).
  void startTransfer(tStatus2& status) override;
  // 0xFF when the status held an error.
  uint8_t readData(tStatus2& status) override;
  void writeData(uint8_t value, tStatus2& status) override;
  // 0 when not started; 1 while 0x16 bit 0 is set on a real board; else the
  // transfer is over (started := 0) and the answer 0.
  uint32_t isBusy(tStatus2& status) override;

  uint32_t mode() const { return _mode; }
  bool started() const { return _started != 0; }
  bool enabled() const { return _enabled != 0; }

 private:
  bool usable(tStatus2& status) const;

  tBrdServices* _services;
  uint32_t _mode = 1;
  uint32_t _started = 0;
  uint32_t _enabled = 0;
  uint32_t _simulated;
};

class tQTM3SWTimingControllerPrimitive final : public tModuleObject, public nVQHUQ100::iXQSG_SWTimingController {
 public:
  explicit tQTM3SWTimingControllerPrimitive(tBrdServices* services) : _services(services) {}

  // Reads 0x12 from the board; hardware timing enabled (bit 7):
  // kErrAccessoryTimingState. Else bit 0 := (mode == 1), the read-back,
  // whose value is the answer. The whole under 0x12's lock, so that
  // hardware timing is not enabled between the look and the write.
  int32_t setMode(uint32_t mode, tStatus2& status) override;

 private:
  tBrdServices* _services;
};

}  // namespace nVQTESSP100
