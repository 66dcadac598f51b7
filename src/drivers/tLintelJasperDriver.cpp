#include "drivers/tLintelJasperDriver.h"

#include "drivers/bridgeFamilyParts.h"
#include "drivers/tLintelQuartzDriver.h"
#include "primitives/jasper/tLintelJasperDevice.h"

namespace nVQTESSL100 {

// The Jasper device is a Quartz device with other members: its AI members
// and self-tests are reached as the Quartz ones.
const tBridgeFamilyDescription kJasperFamily =
    quartzLayout("tLintelJasperDriver", &bringUpFamilyDevice<tLintelJasperDevice>, &familyAIParts<tLintelQuartzDevice>,
                 &quartzSelfTest);

}  // namespace nVQTESSL100
