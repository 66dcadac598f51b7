// temperature: the raw reading of the board's temperature sensor, through
// the sensor its calibration subsystem builds, as a board load does. On a
// USB board of the Quartz or Jasper family the subsystem runs over the
// simulated device (its flash data store holding the sample image, its
// tTempSensor answering the reading); other boards have no sensor this
// verb can reach yet.
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "../command.h"
#include "braid/simBraidBoard.h"
#include "braid/simCalibrationDevices.h"
#include "braid/transport.h"
#include "caps/tProductCapsRecord.h"
#include "eepromImageBuilder.h"
#include "primitives/device/iTemperatureSensorPrimitive.h"
#include "primitives/device/tCalSubsystem.h"
#include "primitives/device/tTesselDevice.h"
#include "status/tStatus2.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "temperature";
// The calibration layout the sample images are made for; the capability
// list does not carry one yet.
constexpr tCalibrationBlock kSampleCalibration = {{8, 98, 46}, 0};

class tTemperatureCommand final : public tCommand {
 public:
  const char* name() const override { return "temperature"; }
  const char* description() const override {
    return "the raw reading of the board's temperature sensor, through its calibration subsystem (USB boards of "
           "the Quartz and Jasper families, over the simulated device)";
  }
  tOutcome run(tContext& context) override {
    const tBoard& board = *context.board;
    const tProductCapsRecord* product = board.product;
    if (product == nullptr || product->busKind() != kBusKindUSB || product->eeprom == nullptr ||
        !(product->familyIs("qrtz") || product->familyIs("jspr"))) {
      return tOutcome::notYet(kSource, __LINE__,
                              "board " + board.name + " has no temperature sensor this verb reaches yet");
    }
    nSim::tSimBraidBoard device;
    nSim::nSampleImages::tRemoteLayout layout;
    layout.storeSize = product->eeprom->size;
    if (layout.w + 10 > layout.storeSize) layout.w = (layout.storeSize - 10) & ~3u;
    nSim::tSimFlashDataStore store(device, nSim::nSampleImages::remoteImage(layout).bytes());
    nSim::tSimCalibrationRecorder recorder(device);
    tStatus2 status;
    nVQBXL100::tBraidTransport* transport = nVQBXL100::tBraidTransport::create(device, {}, status);
    nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3};
    if (pool != nullptr) pool->initialize(ids, 3, -88710, status);
    tTesselDeviceContext deviceContext;
    deviceContext.product = product;
    uint32_t reading = 0;
    uint32_t count = 0;
    {
      tModulePtr<tBraidTesselCalSubsystem> subsystem(
          transport == nullptr ? nullptr
                               : new tBraidTesselCalSubsystem(&transport->messageDispatcher(), pool, product,
                                                              &deviceContext, &kSampleCalibration, 500, 493, status));
      if (subsystem && subsystem->sensor() != nullptr) count = subsystem->sensor()->read(&reading, 1, status);
    }
    if (pool != nullptr) nVQBXL100::tBTIDPoolFactory::destroy(pool);
    if (transport != nullptr) nVQBXL100::tBraidTransport::destroy(transport);
    if (status.isFatal() || count != 1) return tOutcome::failed(status, "the sensor of board " + board.name);
    std::printf("%s (%s): temperature reading 0x%04" PRIX32 " (%" PRIu32 ")\n", board.name.c_str(),
                product->modelName != nullptr ? product->modelName : "?", reading, reading);
    return tOutcome::done();
  }
};

tTemperatureCommand gTemperatureCommand;
tCommandRegistration gRegistration(gTemperatureCommand);

}  // namespace
}  // namespace nVqtess
