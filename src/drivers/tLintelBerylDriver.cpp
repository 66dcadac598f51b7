#include "drivers/tLintelBerylDriver.h"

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

const tBridgeFamilyDescription kBerylFamily{
    "tLintelBerylDriver",
    nullptr,
    &aiParts,
    &selfTest,
    // words 0..7, flag; as the Quartz family's
    {{0, 0x4000, 0x1000, 0, 0, 0, 0, 0x1000}, 0},           // QTM3 window
    {{1, 0x5000, 0x1000, 0, 4, 1, 0xC00, 0x90}, 1},         // AI stream circuit, counted from the board block
    {{4, 0x7000, 0x1000, 0x2000, 0xC, 1, 0xC00, 0x40}, 1},  // counter i stream circuit
    {{1, 0xF000, 0x1000, 0, 4, 1, 0xC00, 0x80}, 0},         // DI stream circuit
    {{1, 0x11000, 0x1000, 0, 0, 1, 0xC70, 0x40}, 1},        // AO stream circuit
    {{1, 0x13000, 0x1000, 0, 0, 1, 0xC34, 0x80}, 1},        // DO stream circuit
    {{1, 0x14000, 0x1000, 0, 0x58, 0, 0x400, 0x70}, 0},     // AO block
    {{1, 0x15000, 0x1000, 0, 0, 0, 0x4AC, 0x32}, 1},        // DO block
    &makeDevice,
    &aiStreamCircuit,
    0x40000,
    false,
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
