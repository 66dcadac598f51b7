// The driver of the Beryl boards (PXI Express on the Lintel bridge, with
// the board's own block behind the QTM3 region): the bridge-board flow over
// the Beryl family's description. The framework creates it by the name
// "nVQTESSL100::tLintelBerylDriver".
//
// A Beryl board may come up after its bridge. Its bus writes the driver's
// hardware-not-ready flag at bring-up; with the flag set the board keeps
// only its EEPROM stage, registers no routing, runs the board-services
// self-test alone and reports 0 for its hardware values, and the base
// records the load as failed while the EEPROM stays reachable.
#pragma once

#include "drivers/tBridgeBoardDriver.h"

class tLintelBerylQTM3Bus;

namespace nVQTESSL100 {

// The Beryl family: its device (handed the driver's hardware-not-ready
// flag), the Beryl AI members without a single-point controller, the AI
// transfer on the board's own stream circuit with its FIFO window at
// 0x45000, and its self-test (board services 0x04, then the composite
// map's common 0x0C unless the hardware is not ready).
extern const tBridgeFamilyDescription kBerylFamily;

class tLintelBerylDriver final : public tBridgeBoardDriver {
 public:
  static constexpr const char* kRegisteredName = "nVQTESSL100::tLintelBerylDriver";
  // The chassis trigger the routing set-up selects on line 0.
  static constexpr uint32_t kChassisTriggerSelect = 40;

  tLintelBerylDriver() : tBridgeBoardDriver(kBerylFamily) {}

  // Nothing while the hardware is not ready; otherwise the bridge routing,
  // "CIBL0" non-routable too, then the chassis trigger: select 0 bits 0..6
  // := 40 and 0xCE bit 0 := 1, written only on a clean status.
  void setupRouting(tStatus2& status) override;
  // The common block's 0x08 and 0x04; 0 without a composite board map.
  uint32_t getFirstHardwareValue(tStatus2& status) override;
  uint32_t getSecondHardwareValue(tStatus2& status) override;
  // The calibration storage's facade, in either state of the board.
  tEEPROM* getEEPROM(tStatus2& status) override;

  VQ_OBJECT_CASTS(tLintelBerylDriver, tBridgeBoardDriver)

 private:
  tLintelBerylQTM3Bus* boardBus() const;
  uint32_t commonRegister(uint32_t offset, tStatus2& status);
};

}  // namespace nVQTESSL100
