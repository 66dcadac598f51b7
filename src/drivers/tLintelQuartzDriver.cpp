#include "drivers/tLintelQuartzDriver.h"

#include "drivers/bridgeFamilyParts.h"
#include "primitives/quartz/tLintelQuartzDevice.h"

namespace nVQTESSL100 {

namespace {

void selfTest(tLintelBridgeDevice& device, tStatus2& status) {
  auto& quartz = static_cast<tLintelQuartzDevice&>(device);
  quartz.selfTestRegisters(status);
  quartz.selfTestBoardRegister(status);
}

}  // namespace

const tBridgeFamilyDescription kQuartzFamily{
    "tLintelQuartzDriver",
    &makeFamilyDevice<tLintelQuartzDevice>,
    &familyAIParts<tLintelQuartzDevice>,
    &selfTest,
    // words 0..7, flag
    {{0, 0x4000, 0x1000, 0, 0, 0, 0, 0x1000}, 0},                 // QTM3 window
    {{1, 0x5000, 0x1000, 0, 4, 1, 0xC00, 0x90}, 1},               // AI stream circuit
    {{4, 0x7000, 0x1000, 0x2000, 0xC, 1, 0xC00, 0x40}, 1},        // counter i stream circuit
    {{1, 0xF000, 0x1000, 0, 4, 1, 0xC00, 0x80}, 0},               // DI stream circuit
    {{1, 0x11000, 0x1000, 0, 0, 1, 0xC70, 0x40}, 1},              // AO stream circuit
    {{1, 0x13000, 0x1000, 0, 0, 1, 0xC34, 0x80}, 1},              // DO stream circuit
    {{1, 0x14000, 0x1000, 0, 0x58, 0, 0x400, 0x70}, 0},           // AO block
    {{1, 0x15000, 0x1000, 0, 0, 0, 0x4AC, 0x32}, 1},              // DO block
};

}  // namespace nVQTESSL100
