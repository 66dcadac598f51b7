// The driver of the Garnet boards (PCI Express and PXI Express on the
// Lintel bridge, analog outputs in banks of four): the bridge-board flow
// over the Garnet family's description. What is the family's own: a device
// that may find its board not ready (the driver's hardware-not-ready flag,
// which the base turns into a load failure), the AO banks and the AO path
// on the board's own stream circuit, power-up records by PFI port count,
// the two common-register hardware values and the calibration storage's
// EEPROM. The framework creates it by the name
// "nVQTESSL100::tLintelGarnetDriver".
#pragma once

#include "drivers/tBridgeBoardDriver.h"

namespace nVQTESSL100 {

extern const tBridgeFamilyDescription kGarnetFamily;

class tLintelGarnetDriver final : public tBridgeBoardDriver {
 public:
  static constexpr const char* kRegisteredName = "nVQTESSL100::tLintelGarnetDriver";

  tLintelGarnetDriver() : tBridgeBoardDriver(kGarnetFamily) {}

  // Nothing without a board device: no pool, no registrar.
  void populateResources(tStatus2& status) override;
  // The common registers 0x08 and 0x04 of the board's own logic; 0 without
  // a device, its AO bundle or its board map (a board not ready).
  uint32_t getFirstHardwareValue(tStatus2& status) override;
  uint32_t getSecondHardwareValue(tStatus2& status) override;
  // The calibration storage's facade, in both readiness states; null
  // without one.
  tEEPROM* getEEPROM(tStatus2& status) override;

  VQ_OBJECT_CASTS(tLintelGarnetDriver, tBridgeBoardDriver)
};

}  // namespace nVQTESSL100
