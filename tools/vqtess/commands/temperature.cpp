// temperature: the raw reading of the board's temperature sensor, through
// the sensor its calibration subsystem builds, as a board load does. A
// bridge board's device comes up over the bridge model (a family whose
// bring-up builds no sensor is refused); on a USB board of the Quartz or
// Jasper family the subsystem runs over the simulated device (its flash
// data store holding the sample image, its tTempSensor answering the
// reading); other USB boards have no sensor this verb can reach yet.
#include <cinttypes>
#include <cstdio>

#include "../command.h"
#include "boardUp.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/device/tCalSubsystem.h"
#include "primitives/device/iTemperatureSensorPrimitive.h"
#include "simulatedUsbBoard.h"
#include "status/tStatus2.h"
#include "support/status.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "temperature";

class tTemperatureCommand final : public tCommand {
 public:
  const char* name() const override { return "temperature"; }
  const char* description() const override {
    return "the raw reading of the board's temperature sensor, through its calibration subsystem (a bridge "
           "board's over the bridge model; a Quartz or Jasper USB board's over the simulated device)";
  }
  tOutcome run(tContext& context) override {
    const tBoard& board = *context.board;
    const tProductCapsRecord* product = board.product;
    if (boardBus(board) == tBoardBus::kBridge) return readBridgeSensor(board);
    if (product == nullptr || product->busKind() != kBusKindUSB || product->eeprom == nullptr ||
        !(product->familyIs("qrtz") || product->familyIs("jspr"))) {
      return tOutcome::notYet(kSource, __LINE__,
                              "board " + boardTitle(board) + ": " +
                                  (boardBus(board) == tBoardBus::kSimulated
                                       ? std::string("the simulated board has no temperature sensor")
                                       : std::string("the sensor of a USB board of this family is not reached yet")));
    }
    tSimulatedUsbBoard usb(remoteSampleImage(product->eeprom->size, false));
    tStatus2 status;
    mergeStatus(status, usb.status);
    uint32_t reading = 0;
    uint32_t count = 0;
    {
      tRemoteBringUp bringUp(usb, *product, status);
      if (bringUp.subsystem && bringUp.subsystem->sensor() != nullptr) {
        count = bringUp.subsystem->sensor()->read(&reading, 1, status);
      }
    }
    if (status.isFatal() || count != 1) return tOutcome::failed(status, "the sensor of board " + board.name);
    std::printf("%s: temperature reading 0x%04" PRIX32 " (%" PRIu32 ")\n", boardTitle(board).c_str(), reading,
                reading);
    return tOutcome::done();
  }

 private:
  // A bridge board: its device brought up over the bridge model, as a board
  // load does, and the sensor its calibration subsystem built read once.
  tOutcome readBridgeSensor(const tBoard& board) {
    std::string why;
    tBoardRigPtr rig = makeBoardRig(board, false, why);
    if (!rig) return refuseBoard(board, name(), why, kSource, __LINE__);
    tStatus2 status;
    bringUp(*rig, status);
    tLintelBridgeDevice* device = rigDevice(*rig);
    if (device == nullptr || status.isFatal()) return tOutcome::failed(status, "bring-up of board " + board.name);
    tCalSubsystem* calibration = device->calibrationSubsystem();
    if (calibration == nullptr || calibration->sensor() == nullptr) {
      return refuseBoard(board, name(), aBoardOf(rigFamily(*rig)) + "'s bring-up builds no temperature sensor",
                         kSource, __LINE__);
    }
    uint32_t reading = 0;
    const uint32_t count = calibration->sensor()->read(&reading, 1, status);
    if (status.isFatal() || count != 1) return tOutcome::failed(status, "the sensor of board " + board.name);
    std::printf("%s, %s device: temperature reading 0x%04" PRIX32 " (%" PRIu32 ")\n", boardTitle(board).c_str(),
                rigFamily(*rig), reading, reading);
    return tOutcome::done();
  }
};

tTemperatureCommand gTemperatureCommand;
tCommandRegistration gRegistration(gTemperatureCommand);

}  // namespace
}  // namespace nVqtess
