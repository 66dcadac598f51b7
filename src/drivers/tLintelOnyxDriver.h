// The driver of the Onyx boards (PCI Express and PXI Express on the Lintel
// bridge, no board map of their own): the Quartz flow and windows over the
// Onyx device, without a temperature-sensor pool, with the register
// self-test alone. The framework creates it by the name
// "nVQTESSL100::tLintelOnyxDriver".
//
// Its releaseResources is the bridge flow's own
// (tBridgeBoardDriver::releaseResources), which the Beryl driver shares.
#pragma once

#include "drivers/tBridgeBoardDriver.h"

namespace nVQTESSL100 {

extern const tBridgeFamilyDescription kOnyxFamily;

class tLintelOnyxDriver final : public tBridgeBoardDriver {
 public:
  static constexpr const char* kRegisteredName = "nVQTESSL100::tLintelOnyxDriver";

  tLintelOnyxDriver() : tBridgeBoardDriver(kOnyxFamily) {}

  VQ_OBJECT_CASTS(tLintelOnyxDriver, tBridgeBoardDriver)
};

}  // namespace nVQTESSL100
