#include "drivers/tLintelBerylDriver.h"

#include "drivers/tLintelQuartzDriver.h"
#include "primitives/beryl/tLintelBerylDevice.h"
#include "primitives/device/tCalSubsystem.h"
#include "regmaps/qtm3/tTriggers.h"
#include "routing/terminalPool.h"
#include "support/status.h"

namespace nVQTESSL100 {

namespace {

// The device reads the driver's product record, which may be a variant the
// capability list does not hold.
class tDriverBerylDevice final : public tLintelBerylDevice {
 public:
  tDriverBerylDevice(uint32_t nodeId, const tGUID& identifier, tTesselDeviceContext* context,
                     const tProductCapsRecord* product, uint32_t& hardwareNotReady, tStatus2& status)
      : tLintelBerylDevice(nodeId, identifier, context, hardwareNotReady, status) {
    if (product != nullptr && _product != nullptr) _product = product;
  }
};

tLintelBridgeDevice* makeDevice(uint32_t nodeId, const tGUID& identifier, tTesselDeviceContext* context,
                                const tProductCapsRecord* product, uint32_t& hardwareNotReady, tStatus2& status) {
  return new tDriverBerylDevice(nodeId, identifier, context, product, hardwareNotReady, status);
}

tBridgeAIParts aiParts(tLintelBridgeDevice& device) {
  tBridgeAIParts parts;
  nVQTESSP100::tBerylAISubsystem* ai = static_cast<tLintelBerylDevice&>(device).aiSubsystem();
  if (ai == nullptr) return parts;
  parts.frontEnd = ai->frontEnd();
  parts.timingController = ai->timingController();
  parts.notifier = ai->notifier();
  return parts;
}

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

}  // namespace

// The windows are the Quartz ones; only the AI circuit's record is counted
// from the board block (0x40000) instead of the QTM3 base.
const tBridgeFamilyDescription kBerylFamily{
    "tLintelBerylDriver",
    nullptr,
    &aiParts,
    &selfTest,
    kQuartzFamily.qtm3Window,
    kQuartzFamily.aiCircuit,
    kQuartzFamily.counterCircuit,
    kQuartzFamily.diCircuit,
    kQuartzFamily.aoCircuit,
    kQuartzFamily.doCircuit,
    kQuartzFamily.aoBlock,
    kQuartzFamily.doBlock,
    nullptr,  // initialize as the device does
    nullptr,  // power-up records as the Quartz boards have them
    nullptr,  // AO as the QTM3 bundle
    true,     // the temperature sensor
    &makeDevice,
    &aiStreamCircuit,
    nBerylBoard::kCompositeOffset,
    false,
    true,  // not ready: only the EEPROM
};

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
  if (failed(status)) return;
  triggers->arrayCF[0].writeBits0to6(kChassisTriggerSelect, &status);
  triggers->regCE.writeBit0(1, &status);
}

uint32_t tLintelBerylDriver::commonRegister(uint32_t offset, tStatus2& status) {
  tLintelBerylQTM3Bus* bus = boardBus();
  if (bus == nullptr || bus->boardMap() == nullptr) return 0;
  tVqCommonRegMap& common = bus->boardMap()->vqCommonRegMap;
  return offset == 0x08 ? common.reg08.read(&status) : common.reg04.read(&status);
}

uint32_t tLintelBerylDriver::getFirstHardwareValue(tStatus2& status) { return commonRegister(0x08, status); }
uint32_t tLintelBerylDriver::getSecondHardwareValue(tStatus2& status) { return commonRegister(0x04, status); }

tEEPROM* tLintelBerylDriver::getEEPROM(tStatus2& status) {
  if (failed(status) || device() == nullptr) return nullptr;
  tCalSubsystem* calibration = device()->calibrationSubsystem();
  return calibration != nullptr ? calibration->facade() : nullptr;
}

}  // namespace nVQTESSL100
