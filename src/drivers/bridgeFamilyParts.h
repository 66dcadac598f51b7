// What the family descriptions of the bridge boards share: the family's
// device made over the driver's product record, and the AI members of a
// device's AI subsystem.
#pragma once

#include "drivers/tBridgeBoardDriver.h"

namespace nVQTESSL100 {

// The device reads the driver's product record, which may be a variant the
// capability list does not hold.
template <class tDevice>
class tDriverFamilyDevice final : public tDevice {
 public:
  tDriverFamilyDevice(uint32_t nodeId, const tGUID& identifier, tTesselDeviceContext* context,
                      const tProductCapsRecord* product, tStatus2& status)
      : tDevice(nodeId, identifier, context, status) {
    if (product != nullptr && this->_product != nullptr) this->_product = product;
  }
};

template <class tDevice>
tLintelBridgeDevice* makeFamilyDevice(uint32_t nodeId, const tGUID& identifier, tTesselDeviceContext* context,
                                      const tProductCapsRecord* product, tStatus2& status) {
  return new tDriverFamilyDevice<tDevice>(nodeId, identifier, context, product, status);
}

template <class tDevice>
tBridgeAIParts familyAIParts(tLintelBridgeDevice& device) {
  tBridgeAIParts parts;
  auto* ai = static_cast<tDevice&>(device).aiSubsystem();
  if (ai == nullptr) return parts;
  parts.frontEnd = ai->frontEnd();
  parts.timingController = ai->timingController();
  parts.singlePoint = ai->singlePointController();
  parts.notifier = ai->notifier();
  return parts;
}

}  // namespace nVQTESSL100
