/*
 * Fits the shared bridge-board flow to Beryl hardware: a family description starts from the Quartz
 * layout and replaces what differs, and the driver class overrides routing, hardware values and
 * EEPROM access. The description's callbacks receive the base device type and cast it down
 * unchecked, which holds because the same description brings up a tLintelBerylDevice. The board's
 * own block is reached through the device's bus, and the code here tests for a missing bus or map
 * before using it.
 */
#include "drivers/tLintelBerylDriver.h"

#include "drivers/bridgeFamilyParts.h"
#include "drivers/tLintelQuartzDriver.h"
#include "primitives/beryl/tLintelBerylDevice.h"
#include "primitives/device/tCalSubsystem.h"
#include "regmaps/qtm3/tTriggers.h"
#include "routing/terminalPool.h"
#include "support/status.h"

namespace nVQTESSL100 {

namespace {

tStreamCircuitRegMap* aiStreamCircuit(tLintelBridgeDevice& device) {
  tLintelBerylQTM3Bus* bus = static_cast<tLintelBerylDevice&>(device).boardBus();
  return bus != nullptr ? bus->boardStreamCircuit() : nullptr;
}

// The board-services test always; the composite map's only on a board
// whose hardware came up (the device skips it otherwise).
void selfTest(tLintelBridgeDevice& device, tStatus2& status) {
  auto& beryl = static_cast<tLintelBerylDevice&>(device);
  beryl.selfTestScratchRegister(status);
  beryl.selfTestBoardScratchRegister(status);
}

// The windows are the Quartz ones; only the AI circuit's record is counted
// from the board block (0x40000) instead of the QTM3 base.
constexpr tBridgeFamilyDescription berylFamily() {
  tBridgeFamilyDescription family = quartzLayout("tLintelBerylDriver", &bringUpFamilyDevice<tLintelBerylDevice>,
                                                 &familyAIParts<tLintelBerylDevice>, &selfTest);
  family.aiStreamCircuit = &aiStreamCircuit;
  // Goes with aiStreamCircuit above: circuit and record base must name the same block.
  family.aiCircuitBase = nBerylBoard::kCompositeOffset;
  family.aiSinglePoint = false;
  family.eepromOnlyWhenNotReady = true;
  return family;
}

}  // namespace

const tBridgeFamilyDescription kBerylFamily = berylFamily();

// Null without a device, and possibly null with one, so callers test the result.
tLintelBerylQTM3Bus* tLintelBerylDriver::boardBus() const {
  auto* beryl = static_cast<tLintelBerylDevice*>(device());
  return beryl != nullptr ? beryl->boardBus() : nullptr;
}

void tLintelBerylDriver::setupRouting(tStatus2& status) {
  if (failed(status) || *hardwareNotReadyFlag() != 0) return;
  tBridgeBoardDriver::setupRouting(status);
  tPoolOfRoutingPools::makeTerminalNonRoutable(identifier(), "CIBL0", 0, L"", status);
  if (failed(status)) return;
  tTriggers* triggers = device()->qtm3Bus()->getTriggers(status);
  // The lookup reports failure through the status, so that is tested before the pointer is used.
  if (failed(status)) return;
  // The value 40 fits the seven-bit field, which holds at most 127.
  triggers->arrayCF[0].writeBits0to6(kChassisTriggerSelect, &status);
  triggers->regCE.writeBit0(1, &status);
}

uint32_t tLintelBerylDriver::commonRegister(uint32_t offset, tStatus2& status) {
  tLintelBerylQTM3Bus* bus = boardBus();
  if (bus == nullptr || bus->boardMap() == nullptr) return 0;
  tVqCommonRegMap& common = bus->boardMap()->vqCommonRegMap;
  // Any offset other than 0x08 reads reg04, so a further register needs its own branch.
  return offset == 0x08 ? common.reg08.read(&status) : common.reg04.read(&status);
}

uint32_t tLintelBerylDriver::getFirstHardwareValue(tStatus2& status) { return commonRegister(0x08, status); }
uint32_t tLintelBerylDriver::getSecondHardwareValue(tStatus2& status) { return commonRegister(0x04, status); }

// The hardware-not-ready flag is not consulted, since the EEPROM must stay reachable then; a
// missing device or calibration gives null and leaves the status alone.
tEEPROM* tLintelBerylDriver::getEEPROM(tStatus2& status) {
  if (failed(status) || device() == nullptr) return nullptr;
  tCalSubsystem* calibration = device()->calibrationSubsystem();
  return calibration != nullptr ? calibration->facade() : nullptr;
}

}  // namespace nVQTESSL100
