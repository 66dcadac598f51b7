// The remote routable of a USB board's trigger block (object 1 of the
// device's routables), with the trigger routes' two guards
// (tTriggerRouteGuard): the board's watchdog reaches it as an expiry
// target, the driver brackets its routing registration with it.
//
// The guards key on handles, not offsets: kProtectedHandles are the PFI
// line configuration the digital lines own (the sixteen PFI line selects,
// register 35, the sixteen drive enables of register 26 and register 27's
// field 9), which routing set-up leaves alone; the first sixteen, PFI line i
// at entry i, are the selects the watchdog guard refuses while the watchdog
// has expired that line.
//
// writeField: the set-up guard first (a protected handle during set-up is
// skipped, nothing sent, nothing reported), then the watchdog guard
// (kErrRouteOnWatchdogLine naming the board), then the route. writeFields
// puts the watchdog guard first: a list that would re-route an expired line
// stops there even during set-up; then protected pairs are skipped and the
// rest batched.
#pragma once

#include <cstdint>

#include "drivers/remote/tRoutable.h"
#include "drivers/tTriggerRouteGuard.h"

namespace nVQTESSL100 {

class tBraidTriggersRoutable final : public tRoutable, public tTriggerRouteGuard {
 public:
  static constexpr const char* kSource = "tBraidTriggersRoutable";
  static constexpr uint16_t kObjectId = 1;
  static constexpr uint32_t kProtectedHandleCount = 34;
  static constexpr uint32_t kProtectedHandles[kProtectedHandleCount] = {
      // Field 1 of registers 41..56: the PFI line selects, line 0 first.
      0x08000029u, 0x0800002Au, 0x0800002Bu, 0x0800002Cu, 0x0800002Du, 0x0800002Eu, 0x0800002Fu, 0x08000030u,
      0x08000031u, 0x08000032u, 0x08000033u, 0x08000034u, 0x08000035u, 0x08000036u, 0x08000037u, 0x08000038u,
      // Register 35, field 1.
      0x08000023u,
      // Register 26, fields 1..16.
      0x0800001Au, 0x1000001Au, 0x1800001Au, 0x2000001Au, 0x2800001Au, 0x3000001Au, 0x3800001Au, 0x4000001Au,
      0x4800001Au, 0x5000001Au, 0x5800001Au, 0x6000001Au, 0x6800001Au, 0x7000001Au, 0x7800001Au, 0x8000001Au,
      // Register 27, field 9.
      0x4800001Bu,
  };

  tBraidTriggersRoutable(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool, const tGUID& device,
                         tStatus2& status);

  void writeField(uint32_t handle, uint32_t value, tStatus2& status) override;
  // The key is the handle itself.
  bool isSetupProtected(uint32_t handle) const override;
  // The PFI line whose select the handle routes, kPfiLines for any other.
  static uint32_t pfiLineOfHandle(uint32_t handle);

 private:
  tScreen screen(uint32_t handle, tStatus2& status) const override;
};

}  // namespace nVQTESSL100
