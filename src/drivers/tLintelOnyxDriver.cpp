/*
 * Derives the Onyx boards' description from the Quartz layout, putting in the Onyx device, its AI
 * members and a self-test that stops after the register test.
 */
#include "drivers/tLintelOnyxDriver.h"

#include "drivers/bridgeFamilyParts.h"
#include "drivers/tLintelQuartzDriver.h"
#include "primitives/onyx/tLintelOnyxDevice.h"

namespace nVQTESSL100 {

namespace {

// The board has no register of its own to test.
void selfTest(tLintelBridgeDevice& device, tStatus2& status) { device.selfTestRegisters(status); }

constexpr tBridgeFamilyDescription onyxFamily() {
  tBridgeFamilyDescription family = quartzLayout("tLintelOnyxDriver", &bringUpFamilyDevice<tLintelOnyxDevice>,
                                                 &familyAIParts<tLintelOnyxDevice>, &selfTest);
  // quartzLayout passes no value for this member, so it is set on the copy.
  family.temperatureSensorPool = false;
  return family;
}

}  // namespace

const tBridgeFamilyDescription kOnyxFamily = onyxFamily();

}  // namespace nVQTESSL100
