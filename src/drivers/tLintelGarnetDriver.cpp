#include "drivers/tLintelGarnetDriver.h"

#include "drivers/bridgeFamilyParts.h"
#include "drivers/tLintelQuartzDriver.h"
#include "primitives/garnet/ao/tGarnetMultiAO_DACPrimitive.h"
#include "primitives/garnet/tLintelGarnetDevice.h"
#include "support/status.h"

namespace nVQTESSL100 {

namespace {

tLintelGarnetDevice& garnet(tLintelBridgeDevice& device) { return static_cast<tLintelGarnetDevice&>(device); }

// One walking-bit test through board services 0x04; the Garnet board has
// no board register of the Quartz kind.
void selfTest(tLintelBridgeDevice& device, tStatus2& status) { device.selfTestRegisters(status); }

// Record 0 for the port-0 lines, one more per PFI port.
uint32_t powerupRecords(uint32_t pfiPorts) { return pfiPorts == 1 || pfiPorts == 2 ? pfiPorts + 1 : 0; }

nVQTESSP100::tGarnetMultiAO_DACPrimitive* bundle(tLintelBridgeDevice& device) { return garnet(device).garnetAO(); }
tStreamCircuitRegMap* streamCircuit(tLintelBridgeDevice& device) { return garnet(device).boardStreamCircuit(); }

// The AO data sit 0x1000 into the board's own stream block, whatever the
// QTM3 descriptor says.
constexpr tBankedAODescription kGarnetAO{
    &bundle,
    &streamCircuit,
    {{0, nGarnetBoard::kBoardWindowOffset + nGarnetBoard::kStreamOffset + 0x1000, 0x1000, 0, 0x1C, 1, 0xC00, 0x200},
     0},
};

// The Quartz board's windows (its AO block and AO circuit unused: the
// banked AO has its own), the Garnet device, self-test and additions.
tBridgeFamilyDescription makeFamily() {
  tBridgeFamilyDescription family = kQuartzFamily;
  family.source = "tLintelGarnetDriver";
  family.bringUpDevice = &bringUpFamilyDevice<tLintelGarnetDevice>;
  family.aiParts = &familyAIParts<tLintelGarnetDevice>;
  family.selfTest = &selfTest;
  family.powerupRecords = &powerupRecords;
  family.bankedAO = &kGarnetAO;
  return family;
}

}  // namespace

const tBridgeFamilyDescription kGarnetFamily = makeFamily();

void tLintelGarnetDriver::populateResources(tStatus2& status) {
  if (failed(status) || device() == nullptr) return;
  tBridgeBoardDriver::populateResources(status);
}

namespace {
// The common block of the board's own logic, when the board came up with
// its AO: without the bundle or the map there is nothing to read.
tVqCommonRegs* commonRegisters(tLintelBridgeDevice* device) {
  if (device == nullptr) return nullptr;
  tLintelGarnetDevice& board = garnet(*device);
  if (board.garnetAO() == nullptr || board.garnet() == nullptr) return nullptr;
  return &board.garnet()->vqCommonRegs;
}
}  // namespace

uint32_t tLintelGarnetDriver::getFirstHardwareValue(tStatus2& status) {
  tVqCommonRegs* common = commonRegisters(device());
  return common != nullptr ? common->readReg8(&status) : 0;
}

uint32_t tLintelGarnetDriver::getSecondHardwareValue(tStatus2& status) {
  tVqCommonRegs* common = commonRegisters(device());
  return common != nullptr ? common->readReg4(&status) : 0;
}

tEEPROM* tLintelGarnetDriver::getEEPROM(tStatus2& status) {
  if (failed(status) || device() == nullptr) return nullptr;
  tCalSubsystem* calibration = device()->calibrationSubsystem();
  return calibration != nullptr ? calibration->facade() : nullptr;
}

}  // namespace nVQTESSL100
