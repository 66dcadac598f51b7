// What the family descriptions of the bridge boards share: the family's
// device made over the driver's product record and brought up, and the AI
// members of a device's AI subsystem.
#pragma once

#include <type_traits>

#include "drivers/tBridgeBoardDriver.h"

namespace nVQTESSL100 {

// The device reads the driver's product record, which may be a variant the
// capability list does not hold. A device that may find its board not ready
// at construction (it keeps the driver's hardware-not-ready flag to write)
// is handed the flag there.
template <class tDevice>
class tDriverFamilyDevice final : public tDevice {
 public:
  static constexpr bool kFlagAtConstruction =
      std::is_constructible_v<tDevice, uint32_t, const tGUID&, tTesselDeviceContext*, uint32_t&, tStatus2&>;

  tDriverFamilyDevice(uint32_t nodeId, const tGUID& identifier, tTesselDeviceContext* context,
                      const tProductCapsRecord* product, uint32_t& hardwareNotReady, tStatus2& status)
    requires kFlagAtConstruction
      : tDevice(nodeId, identifier, context, hardwareNotReady, status) {
    useProduct(product);
  }
  tDriverFamilyDevice(uint32_t nodeId, const tGUID& identifier, tTesselDeviceContext* context,
                      const tProductCapsRecord* product, uint32_t&, tStatus2& status)
    requires(!kFlagAtConstruction)
      : tDevice(nodeId, identifier, context, status) {
    useProduct(product);
  }

 private:
  void useProduct(const tProductCapsRecord* product) {
    if (product != nullptr && this->_product != nullptr) this->_product = product;
  }
};

// The family's device, made and brought up: a device whose own bring-up
// waits for its board takes the driver's hardware-not-ready flag there (or
// kept it from its construction); the others bring up as every device
// does. A device whose construction failed is not brought up.
template <class tDevice>
tLintelBridgeDevice* bringUpFamilyDevice(uint32_t nodeId, const tGUID& identifier, tTesselDeviceContext* context,
                                         const tProductCapsRecord* product, uint32_t& hardwareNotReady,
                                         tStatus2& status) {
  auto* device = new tDriverFamilyDevice<tDevice>(nodeId, identifier, context, product, hardwareNotReady, status);
  if (device == nullptr || failed(status)) return device;
  if constexpr (requires { device->initialize(hardwareNotReady, status); }) {
    device->initialize(hardwareNotReady, status);
  } else {
    device->initialize(status);
  }
  return device;
}

template <class tDevice>
tBridgeAIParts familyAIParts(tLintelBridgeDevice& device) {
  tBridgeAIParts parts;
  auto* ai = static_cast<tDevice&>(device).aiSubsystem();
  if (ai == nullptr) return parts;
  parts.frontEnd = ai->frontEnd();
  parts.timingController = ai->timingController();
  parts.notifier = ai->notifier();
  if constexpr (requires { ai->singlePointController(); }) parts.singlePoint = ai->singlePointController();
  return parts;
}

}  // namespace nVQTESSL100
