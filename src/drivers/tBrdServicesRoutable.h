// The routable of the board-services block. Register 46 (0x6C) carries the
// watchdog's trigger line (field 1, bits 0..2) and its timer switch (field
// 4, bit 8): a route that writes either also tells the board's watchdog
// primitive, before the register write, which line now triggers it, so that
// arming later starts the timer on the routed line.
#pragma once

#include <cstdint>

#include "drivers/tRegisterMapRoutable.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "staticdigital/iWatchdogPrim.h"

namespace nVQTESSL100 {

class tBrdServicesRoutable final : public tRegisterMapRoutable<tBrdServices, 48> {
 public:
  static constexpr const char* kSource = "tBrdServicesRoutable";
  // Register 46, field 1: the watchdog's trigger line.
  static constexpr uint32_t kWatchdogLineHandle = 0x0800002Eu;
  // Register 46, field 4: the timer switch; a route through it names no line.
  static constexpr uint32_t kWatchdogSwitchHandle = 0x2000002Eu;
  static constexpr uint32_t kMaxWatchdogLine = 7;
  static constexpr uint32_t kNoWatchdogLine = 0xFFFFFFFFu;

  // The watchdog primitive is the board's digital I/O's, not owned; null
  // when the board has none, and then both handles are plain writes.
  tBrdServicesRoutable(tBrdServices* services, nVQKAZ000::iWatchdogPrim* watchdog)
      : tRegisterMapRoutable(services), _watchdog(watchdog) {}

  void writeField(uint32_t handle, uint32_t value, tStatus2& status) override;

  // Lines 0..7 pass unchanged; any other value gives kErrNotAllowed and
  // kNoWatchdogLine.
  static uint32_t checkWatchdogLine(uint32_t value, tStatus2& status);
  // What a route write by `handle` tells the watchdog (nothing for other
  // handles, or without a watchdog). Shared with the remote routable of the
  // same block.
  static void tellWatchdog(nVQKAZ000::iWatchdogPrim* watchdog, uint32_t handle, uint32_t value, tStatus2& status);

  nVQKAZ000::iWatchdogPrim* watchdog() const { return _watchdog; }

 private:
  nVQKAZ000::iWatchdogPrim* _watchdog;
};

}  // namespace nVQTESSL100
