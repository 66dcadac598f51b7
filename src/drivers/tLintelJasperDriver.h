// The driver of the Jasper boards (PCI Express and PXI Express on the
// Lintel bridge): a Quartz board with the Jasper device (the Quartz bus
// plus the Jasper map), built, populated, routed and released as a Quartz
// board, with the Quartz self-tests. The framework creates it by the name
// "nVQTESSL100::tLintelJasperDriver".
#pragma once

#include "drivers/tBridgeBoardDriver.h"

namespace nVQTESSL100 {

extern const tBridgeFamilyDescription kJasperFamily;

class tLintelJasperDriver final : public tBridgeBoardDriver {
 public:
  static constexpr const char* kRegisteredName = "nVQTESSL100::tLintelJasperDriver";

  tLintelJasperDriver() : tBridgeBoardDriver(kJasperFamily) {}

  VQ_OBJECT_CASTS(tLintelJasperDriver, tBridgeBoardDriver)
};

}  // namespace nVQTESSL100
