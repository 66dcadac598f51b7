/*
 * Supplies the Quartz family's description and the self-test that the Jasper family shares.
 */
#include "drivers/tLintelQuartzDriver.h"

#include "drivers/bridgeFamilyParts.h"
#include "primitives/quartz/tLintelQuartzDevice.h"

namespace nVQTESSL100 {

void quartzSelfTest(tLintelBridgeDevice& device, tStatus2& status) {
  // The cast is unchecked: a family may use this test only if its device is a tLintelQuartzDevice.
  auto& quartz = static_cast<tLintelQuartzDevice&>(device);
  quartz.selfTestRegisters(status);
  quartz.selfTestBoardRegister(status);
}

const tBridgeFamilyDescription kQuartzFamily =
    quartzLayout("tLintelQuartzDriver", &bringUpFamilyDevice<tLintelQuartzDevice>, &familyAIParts<tLintelQuartzDevice>,
                 &quartzSelfTest);

}  // namespace nVQTESSL100
