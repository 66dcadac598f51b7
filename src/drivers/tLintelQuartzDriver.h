// The driver of the Quartz boards (PCI Express and PXI Express on the
// Lintel bridge): the bridge-board flow over the Quartz family's
// description. The framework creates it by the name
// "nVQTESSL100::tLintelQuartzDriver".
#pragma once

#include "drivers/tBridgeBoardDriver.h"

namespace nVQTESSL100 {

// The Quartz family: its device, the AI members of its AI subsystem, its
// register windows and its self-test (walking bits through board services
// 0x04, then the board register 0x0C behind port 1).
extern const tBridgeFamilyDescription kQuartzFamily;

class tLintelQuartzDriver final : public tBridgeBoardDriver {
 public:
  static constexpr const char* kRegisteredName = "nVQTESSL100::tLintelQuartzDriver";

  tLintelQuartzDriver() : tBridgeBoardDriver(kQuartzFamily) {}

  VQ_OBJECT_CASTS(tLintelQuartzDriver, tBridgeBoardDriver)
};

}  // namespace nVQTESSL100
