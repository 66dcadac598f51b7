// The temperature reading a calibration subsystem takes at construction:
// one, dropped, on a real Quartz or Beryl board, none on a Jasper board,
// none on a Beryl board without the sensor block and none on a simulated
// board. Real boards are the bridge model with the serial flash on port 0
// (the sample image), the board logic on port 1 (the Quartz and Jasper
// sensors) and, for Beryl, the board block behind the QTM3 region; each
// board's bus is brought up as its device brings it up.
#include <gtest/gtest.h>

#include <memory>

#include "eepromImageBuilder.h"
#include "primitives/beryl/tBerylCalSubsystem.h"
#include "primitives/device/tCalSubsystem.h"
#include "primitives/jasper/tJasperCalSubsystem.h"
#include "primitives/quartz/tQuartzCalSubsystem.h"
#include "serialFlashModel.h"
#include "src/braid/device/calStorageTestSupport.h"
#include "src/primitives/device/boardBusTestSupport.h"

namespace nCalStorageTest {
namespace {

using nBoardBusTest::tBoardModel;
using nBoardBusTest::tSteppingVirtualClock;

// The layout the flash sample is made for: calibration areas of
// 16 + 8 x 124 + 98 = 1106 bytes and a table of 46.
constexpr tCalibrationBlock kFlashCalibration = {{8, 98, 46}, nTemperatureSensorKind::kAD7814};
constexpr uint32_t kFlashSize = 1024 * 1024;
constexpr uint32_t kBerylTemperatureWord = 0x40210;  // the board block's first sensor word, in the window

enum class tFamily { kQuartz, kJasper, kBeryl };

// One bridge board of a family over the model, its bus up, and what its
// calibration subsystem borrows from it.
struct tRealBoard {
  tRealBoard(tFamily family, const nSim::tBoardLogicModel::tOptions& logic)
      : board(family == tFamily::kBeryl, logic), flash(flashOptions()) {
    flash.load(nSim::nSampleImages::serialFlash().bytes());
    board.model.attachSpiDevice(0, &flash);
    if (family == tFamily::kBeryl) {
      readiness = std::make_unique<nSim::tBoardReadinessModel>(board.model);
      block = std::make_unique<nSim::tBerylBoardModel>(board.model);
      block->setTemperatureWord(0x155);
    }
    switch (family) {
      case tFamily::kQuartz:
        quartzBus = tLintelQuartzQTM3Bus::create(0, &board.model.device(), nBoardBusTest::quartzDescriptors().list(),
                                                 nBoardBusTest::kGuid, status);
        if (quartzBus) {
          services.portHelper = quartzBus->qtm3().configPortHelper();
          services.brdServices = quartzBus->qtm3().getBrdServices(status);
          services.quartz = quartzBus->quartz();
        }
        break;
      case tFamily::kJasper:
        jasperBus = tLintelJasperQTM3Bus::create(0, &board.model.device(), nBoardBusTest::quartzDescriptors().list(),
                                                 nBoardBusTest::kGuid, status);
        if (jasperBus) {
          services.portHelper = jasperBus->qtm3().configPortHelper();
          services.brdServices = jasperBus->qtm3().getBrdServices(status);
          services.jasper = jasperBus->jasper();
        }
        break;
      case tFamily::kBeryl:
        berylBus = tLintelBerylQTM3Bus::create(0, &board.model.device(), nBoardBusTest::berylDescriptors().list(),
                                               nBoardBusTest::kGuid, berylFlag, status);
        if (berylBus) {
          services.portHelper = berylBus->qtm3().configPortHelper();
          services.brdServices = berylBus->qtm3().getBrdServices(status);
          services.berylTemperature = berylBus->boardMap();
        }
        break;
    }
    board.logic.clearLog();
    board.model.window().clearLog();
  }
  ~tRealBoard() {
    quartzBus.reset();
    jasperBus.reset();
    berylBus.reset();
  }
  tRealBoard(const tRealBoard&) = delete;
  tRealBoard& operator=(const tRealBoard&) = delete;

  static nSim::tSerialFlashModel::tOptions flashOptions() {
    nSim::tSerialFlashModel::tOptions o;
    o.size = kFlashSize;
    return o;
  }
  size_t berylSensorReads() {
    return nBoardBusTest::readsIn(board.model.window().log(), kBerylTemperatureWord);
  }

  tBoardModel board;
  nSim::tSerialFlashModel flash;
  std::unique_ptr<nSim::tBoardReadinessModel> readiness;
  std::unique_ptr<nSim::tBerylBoardModel> block;
  uint32_t berylFlag = 0;
  tStatus2 status;
  tModulePtr<tLintelQuartzQTM3Bus> quartzBus;
  tModulePtr<tLintelJasperQTM3Bus> jasperBus;
  tModulePtr<tLintelBerylQTM3Bus> berylBus;
  tCalBoardServices services;
};

class ConstructionReading : public nBusTest::tBusFixture {};

TEST_F(ConstructionReading, OnlyRealQuartzAndBerylBoardsReadTheirSensorOnce) {
  struct tCase {
    const char* name;
    tFamily family;
    uint32_t simulated;
    bool berylBlock;  // Beryl: the bus lends its sensor block
    uint32_t sensorKind;
    bool conversionNeverDone;
    int32_t code;
    bool sensor;                   // the subsystem keeps a sensor
    uint32_t readings;             // taken at construction
    size_t conversions;            // Quartz and Jasper: starts at board-logic 0x17
    size_t berylReads;             // Beryl: reads of the block's sensor word
  };
  const tCase cases[] = {
      {"real Quartz", tFamily::kQuartz, 0, false, 2, false, 0, true, 1, 1, 0},
      {"simulated Quartz", tFamily::kQuartz, 1, false, 2, false, 0, true, 0, 0, 0},
      {"real Quartz whose sensor never converts loses it", tFamily::kQuartz, 0, false, 2, true, -50152, false, 1, 1, 0},
      {"real Jasper reads at its first use only", tFamily::kJasper, 0, false, 4, false, 0, true, 0, 0, 0},
      {"real Beryl", tFamily::kBeryl, 0, true, 2, false, 0, true, 1, 0, 1},
      {"simulated Beryl", tFamily::kBeryl, 1, true, 2, false, 0, true, 0, 0, 0},
      {"real Beryl without the sensor block", tFamily::kBeryl, 0, false, 2, false, 0, false, 0, 0, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    nSim::tBoardLogicModel::tOptions logic;
    logic.conversionNeverDone = c.conversionNeverDone;
    tRealBoard real(c.family, logic);
    ASSERT_EQ(real.status.getCode(), 0);
    if (!c.berylBlock) real.services.berylTemperature = nullptr;
    std::unique_ptr<tSteppingVirtualClock> clock;
    if (c.conversionNeverDone) clock = std::make_unique<tSteppingVirtualClock>(1'000);

    tProduct product(c.family == tFamily::kJasper ? "jspr" : c.family == tFamily::kBeryl ? "bryl" : "qrtz",
                     nEEPROMKind::kSerialFlash, kBusKindPXIe, kFlashSize);
    tCalibrationBlock calibration = kFlashCalibration;
    calibration.temperatureSensorKind = c.sensorKind;
    tStatus2 status;
    tModulePtr<tCalSubsystem> subsystem;
    switch (c.family) {
      case tFamily::kQuartz:
        subsystem.reset(new tQuartzCalSubsystem(&product.record, &calibration, real.services, c.simulated, status));
        break;
      case tFamily::kJasper:
        subsystem.reset(new tJasperCalSubsystem(&product.record, &calibration, real.services, c.simulated, status));
        break;
      case tFamily::kBeryl:
        subsystem.reset(new tBerylCalSubsystem(&product.record, &calibration, real.services, c.simulated, status));
        break;
    }
    ASSERT_TRUE(subsystem);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_NE(subsystem->facade(), nullptr) << "the sensor comes after the facade";
    EXPECT_EQ(subsystem->sensor() != nullptr, c.sensor);
    EXPECT_EQ(subsystem->constructionReadings(), c.readings);
    EXPECT_EQ(real.board.logic.writesAt(0x17).size(), c.conversions);
    EXPECT_EQ(real.berylSensorReads(), c.berylReads);
  }
}

}  // namespace
}  // namespace nCalStorageTest
