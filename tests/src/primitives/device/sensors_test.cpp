// The board temperature sensors: the raw readings of the Quartz, Jasper
// and Beryl boards over the bridge model, the 10 ms conversion limit on the
// virtual clock, simulated boards, the counts a caller may ask for, and the
// remote sensor's request, reply and transfer id.
#include <gtest/gtest.h>

#include "boardBusTestSupport.h"
#include "braid/device/tBraidQuartzAD7814TempSensorPrimitive.h"
#include "braiddevice/simBraidBoard.h"
#include "primitives/beryl/tBerylTemperatureSensorPrimitive.h"
#include "primitives/jasper/tJasperADT75TemperatureSensorPrimitive.h"
#include "primitives/quartz/tQuartzAD7814TemperatureSensorPrimitive.h"
#include "src/braid/client/braidTestSupport.h"

namespace nBoardBusTest {
namespace {

using nVQTESSP100::iTemperatureSensorPrimitive;
using nVQTESSP100::tBerylTemperatureSensorPrimitive;
using nVQTESSP100::tBraidQuartzAD7814TempSensorPrimitive;
using nVQTESSP100::tJasperADT75TemperatureSensorPrimitive;
using nVQTESSP100::tQuartzAD7814TemperatureSensorPrimitive;

// Matches no reading the tests expect, the largest being 0xFFFF, so an entry still holding it was
// not written. 0 would not do, since simulated boards answer 0.
constexpr uint32_t kUntouched = 0xDEADBEEF;

using tSensors = tBusFixture;

// A Quartz or Jasper board over the model, with the sensor of its family.
struct tPortBoard {
  // Builds one of the two buses and the sensor on top of it; the other bus pointer stays null.
  // Errors are reported with EXPECT because a fatal ASSERT returns from the function and cannot be
  // used in a constructor.
  tPortBoard(bool jasper, const tBoardLogicModel::tOptions& logic) : board(false, logic) {
    tStatus2 status;
    if (jasper) {
      jasperBus = tLintelJasperQTM3Bus::create(0, &board.model.device(), quartzDescriptors().list(), kGuid, status);
      sensor = std::make_unique<tJasperADT75TemperatureSensorPrimitive>(jasperBus->jasper());
    } else {
      quartzBus = tLintelQuartzQTM3Bus::create(0, &board.model.device(), quartzDescriptors().list(), kGuid, status);
      sensor = std::make_unique<tQuartzAD7814TemperatureSensorPrimitive>(quartzBus->quartz(), 0);
    }
    EXPECT_EQ(status.getCode(), 0);
    // Drops the bring-up's accesses, so the counts in the tests are the sensor's own.
    board.logic.clearLog();
  }
  // The sensor works through a register map obtained from its bus, so it goes first. The board is
  // a member and is destroyed after this body, when both buses are gone.
  ~tPortBoard() {
    sensor.reset();
    quartzBus.reset();
    jasperBus.reset();
  }
  tBoardModel board;
  tModulePtr<tLintelQuartzQTM3Bus> quartzBus;
  tModulePtr<tLintelJasperQTM3Bus> jasperBus;
  std::unique_ptr<iTemperatureSensorPrimitive> sensor;
};

TEST_F(tSensors, BoardLogicSensorsReadTheirRawCodes) {
  struct tCase {
    const char* name;
    bool jasper;
    uint8_t high, low;
    uint32_t reading;
  };
  // Quartz joins both bytes: 0x12 and 0x40 give 0x1240. Jasper keeps twelve bits: 0xF3 loses its
  // high nibble, and the 3 with 0x21 gives 0x321.
  const tCase cases[] = {
      {"Quartz: 0x18 above 0x19", false, 0x12, 0x40, 0x1240},
      {"Quartz: all sixteen bits", false, 0xFF, 0xFF, 0xFFFF},
      {"Jasper: the high nibble of 0x18 is dropped", true, 0xF3, 0x21, 0x321},
      {"Jasper: all twelve bits", true, 0x0F, 0xFF, 0xFFF},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBoardLogicModel::tOptions logic;
    logic.reading18 = c.high;
    logic.reading19 = c.low;
    // Two polls of 0x17 find the conversion running and the third finds it done, hence the 3 reads
    // expected below.
    logic.conversionReads = 2;
    tPortBoard board(c.jasper, logic);
    uint32_t values[1] = {kUntouched};
    tStatus2 status;
    EXPECT_EQ(board.sensor->read(values, 1, status), 1u);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(values[0], c.reading);
    EXPECT_EQ(board.board.logic.writesAt(0x17), (std::vector<uint64_t>{1})) << "one conversion started";
    EXPECT_EQ(board.board.logic.readsAt(0x17), 3u) << "polled until done";
    EXPECT_EQ(board.board.logic.readsAt(0x18), 1u);
    EXPECT_EQ(board.board.logic.readsAt(0x19), 1u);
  }
}

// The conversion that never ends: 10 ms (and one step of the timebase) on
// the virtual clock, which only the poll's reads of the timebase move.
TEST_F(tSensors, AConversionThatNeverEndsTimesOutAfterTenMilliseconds) {
  for (bool jasper : {false, true}) {
    SCOPED_TRACE(jasper ? "Jasper" : "Quartz");
    tBoardLogicModel::tOptions logic;
    logic.conversionNeverDone = true;
    tPortBoard board(jasper, logic);
    // Each read of the timebase moves time by 1'000 ns, so 10 ms take about 10'000 steps. That is
    // why more than 9'000 polls are expected of a loop that reads the clock as it polls.
    tSteppingVirtualClock clock(1'000);
    uint32_t values[1] = {kUntouched};
    tStatus2 status;
    const uint64_t before = tSteppingVirtualClock::now();
    EXPECT_EQ(board.sensor->read(values, 1, status), 0u);
    const uint64_t spent = tSteppingVirtualClock::now() - before;
    EXPECT_EQ(status.getCode(), -50152);
    EXPECT_EQ(values[0], kUntouched) << "nothing written";
    // In nanoseconds: 10'000'000 for the limit plus 100 for one step of the timebase. The upper
    // bound allows less than ten clock steps of 1'000 beyond the limit.
    EXPECT_GE(spent, 10'000'100u);
    EXPECT_LT(spent, 10'010'000u);
    EXPECT_EQ(board.board.logic.readsAt(0x18), 0u);
    EXPECT_GT(board.board.logic.readsAt(0x17), 9'000u) << "it polled the whole time";
  }
}

TEST_F(tSensors, SimulatedBoardsReadZeroAndTouchNothing) {
  nPlatformHarness::tPlatformDeviceStandIn device;
  tStatus2 status;
  // The first argument of create is 1 here and 0 in the tests over the board model; it makes the
  // bus a simulated one. All three calls share one status, checked once.
  auto quartzBus = tLintelQuartzQTM3Bus::create(1, &device, quartzDescriptors().list(), kGuid, status);
  auto jasperBus = tLintelJasperQTM3Bus::create(1, &device, quartzDescriptors().list(), kGuid, status);
  uint32_t flag = 0;
  auto berylBus = tLintelBerylQTM3Bus::create(1, &device, berylDescriptors().list(), kGuid, flag, status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_NE(berylBus->boardMap(), nullptr);
  // The Beryl board block is plain memory on a simulated board: a word that
  // a read would find shows whether the sensor read it.
  volatile uint8_t* temperature = berylBus->qtm3().mappedWindow() + 0x40210;
  *reinterpret_cast<volatile uint32_t*>(temperature) = 0x155;

  // The Quartz and Beryl sensors learn from their last argument that the board is simulated; the
  // Jasper constructor takes only the map.
  tQuartzAD7814TemperatureSensorPrimitive quartz(quartzBus->quartz(), 1);
  tJasperADT75TemperatureSensorPrimitive jasper(jasperBus->jasper());
  tBerylTemperatureSensorPrimitive beryl(berylBus->boardMap(), 1);
  struct tCase {
    const char* name;
    iTemperatureSensorPrimitive* sensor;
  };
  for (const tCase& c : {tCase{"Quartz", &quartz}, tCase{"Jasper (the window says it)", &jasper},
                         tCase{"Beryl", &beryl}}) {
    SCOPED_TRACE(c.name);
    uint32_t values[1] = {kUntouched};
    // A simulated reading counts as a reading: the call returns 1 and overwrites the marker with
    // 0. Had the Beryl sensor read its word, 0x155 fits in ten bits and would show here unchanged.
    EXPECT_EQ(c.sensor->read(values, 1, status), 1u);
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(status.getCode(), 0) << "no timeout on a board that has no hardware";
  }
  EXPECT_EQ(berylBus->boardMap()->tempSensorInterfaceRegMap.regArray00R[0].softCopy(), 0u) << "never refreshed";
}

struct tBerylBoard {
  // Runs once the members below have been initialized, so the readiness and block models already
  // stand on the board when create brings the bus up.
  tBerylBoard() {
    tStatus2 status;
    bus = tLintelBerylQTM3Bus::create(0, &board.model.device(), berylDescriptors().list(), kGuid, flag, status);
    EXPECT_EQ(status.getCode(), 0);
  }
  // The order of the members matters: both models are built from board.model, so the board
  // precedes them, and the bus comes last so that it is destroyed before what it runs over.
  tBoardModel board{true};
  tBoardReadinessModel readiness{board.model};
  tBerylBoardModel block{board.model};
  uint32_t flag = 0;
  tModulePtr<tLintelBerylQTM3Bus> bus;
};

TEST_F(tSensors, BerylReadsTheLowTenBitsOfTheInterfacesFirstWord) {
  struct tCase {
    uint32_t word;
    uint32_t reading;
  };
  // The reading is the word & 0x3FF: 0x7FF loses bit 10 and gives 0x3FF, 0x400 is bit 10 alone and
  // gives 0, and 0xFFFFF17F gives 0x17F.
  for (const tCase& c : {tCase{0x7FF, 0x3FF}, tCase{0x3FF, 0x3FF}, tCase{0x400, 0}, tCase{0xFFFFF17F, 0x17F}}) {
    SCOPED_TRACE(c.word);
    tBerylBoard beryl;
    beryl.block.setTemperatureWord(c.word);
    tBerylTemperatureSensorPrimitive sensor(beryl.bus->boardMap(), 0);
    beryl.board.model.window().clearLog();
    uint32_t values[1] = {kUntouched};
    tStatus2 status;
    EXPECT_EQ(sensor.read(values, 1, status), 1u);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(values[0], c.reading);
    // The log holds the whole word, so the mask is applied after the read. Comparing the complete
    // log also rules out a write.
    EXPECT_EQ(beryl.board.model.window().log(), (tLog{rd(0x40210, 4, c.word)})) << "one read, nothing started";
  }
}

// What a caller may ask: every sensor answers at most one reading, writes
// nothing for a count of 0 or on any error, and refuses a null array.
TEST_F(tSensors, CountsAndRefusals) {
  tPortBoard quartzBoard(false, {});
  tPortBoard jasperBoard(true, {});
  tBerylBoard beryl;
  tBerylTemperatureSensorPrimitive berylSensor(beryl.bus->boardMap(), 0);
  nBraidTest::tRecordingTransport transport;
  // The two bytes after 00 02 are the reading, 0x002A. One reply is enough because only the
  // count-4 ask gets as far as the transport.
  transport.nextReply = nBraidTest::reply("00 02 00 2A");
  tStatus2 setup;
  nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(setup);
  const uint8_t ids[] = {5};
  pool->initialize(ids, 1, -88710, setup);
  auto remote = std::make_unique<tBraidQuartzAD7814TempSensorPrimitive>(&transport);
  remote->attachReserver(pool, setup);
  ASSERT_EQ(setup.getCode(), 0);

  struct tSensor {
    const char* name;
    iTemperatureSensorPrimitive* sensor;
    bool exactlyOne;  // the Jasper sensor takes a count of 1 only
  };
  const tSensor sensors[] = {{"Quartz", quartzBoard.sensor.get(), false},
                             {"Jasper", jasperBoard.sensor.get(), true},
                             {"Beryl", &berylSensor, false},
                             {"remote", remote.get(), false}};
  struct tAsk {
    const char* name;
    bool nullValues;
    uint32_t count;
    bool failedBefore;
  };
  const tAsk asks[] = {{"count 0", false, 0, false},
                       {"count 4", false, 4, false},
                       {"null values", true, 1, false},
                       {"a failed status", false, 1, true}};
  for (const tSensor& s : sensors) {
    for (const tAsk& a : asks) {
      SCOPED_TRACE(std::string(s.name) + ", " + a.name);
      // Four entries, so a count of 4 stays within the array and a write past the first entry
      // would show.
      uint32_t values[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
      tStatus2 status;
      if (a.failedBefore) fail(status);
      const uint32_t got = s.sensor->read(a.nullValues ? nullptr : values, a.count, status);
      int32_t code = 0;
      uint32_t written = 0;
      // fail() leaves the same -50150 that a refusal reports, so for a failed status it is the
      // untouched entry and the totals after the loops that show nothing ran.
      if (a.failedBefore) {
        code = -50150;
      } else if (a.nullValues || (s.exactlyOne && a.count != 1)) {
        // A count of 0 is a success with nothing written for the Quartz, Beryl and remote sensors,
        // but the Jasper sensor refuses it just as it refuses 4.
        code = -50150;
      } else if (a.count != 0) {
        written = 1;
      }
      EXPECT_EQ(status.getCode(), code);
      EXPECT_EQ(got, written);
      if (written == 0) {
        EXPECT_EQ(values[0], kUntouched) << "nothing written";
      } else {
        EXPECT_NE(values[0], kUntouched);
      }
      for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(values[k], kUntouched) << "one reading at most";
    }
  }
  EXPECT_EQ(quartzBoard.board.logic.writesAt(0x17).size(), 1u) << "only the count-4 read started a conversion";
  EXPECT_EQ(transport.requests.size(), 1u) << "only the count-4 read asked the device";
  remote.reset();  // its reserver goes before the pool
  nVQBXL100::tBTIDPoolFactory::destroy(pool);
}

// ---------------------------------------------------------------------------
// The remote sensor

class tRemoteSensor : public testing::Test {
 protected:
  void SetUp() override {
    pool = nVQBXL100::tBTIDPoolFactory::create(setup);
    // With a single id in the pool, a read that did not return it would leave none for the next,
    // and a freeCount of 1 means that the pool is whole again.
    const uint8_t ids[] = {5};
    pool->initialize(ids, 1, -88710, setup);
    sensor = std::make_unique<tBraidQuartzAD7814TempSensorPrimitive>(&transport);
    sensor->attachReserver(pool, setup);
    ASSERT_EQ(setup.getCode(), 0);
  }
  // Sensors local to a test body are gone by now, so the fixture's own is the last one attached
  // when the pool is destroyed.
  void TearDown() override {
    sensor.reset();
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
  }
  nBraidTest::tRecordingTransport transport;
  tStatus2 setup;
  nVQBXL100::iBTIDPool* pool = nullptr;
  std::unique_ptr<tBraidQuartzAD7814TempSensorPrimitive> sensor;
};

TEST_F(tRemoteSensor, OneRequestToTheTempSensorClassAndTheRemoteStatusMerged) {
  struct tCase {
    const char* name;
    const char* reply;
    int32_t code;
    uint32_t returned;
    uint32_t value;
  };
  // In the replies that begin 00 06, four status bytes, high byte first, precede the reading: FF
  // FC F2 C0 is -200000 and 00 03 0D 6D is 200045. Only the negative one suppresses the reading.
  // The last reply has one byte where the reading needs two.
  const tCase cases[] = {
      {"a reading", "00 02 12 34", 0, 1, 0x1234},
      {"the device's error", "00 06 FF FC F2 C0", -200000, 0, kUntouched},
      {"the device's warning, with the reading", "00 06 00 03 0D 6D 00 2A", 200045, 1, 0x2A},
      {"a reply too short for the reading", "00 02 12", -228700, 0, kUntouched},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    transport.requests.clear();
    transport.btids.clear();
    transport.nextReply = nBraidTest::reply(c.reply);
    uint32_t values[1] = {kUntouched};
    tStatus2 status;
    EXPECT_EQ(sensor->read(values, 1, status), c.returned);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(values[0], c.value);
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(nBraidTest::hexOf(transport.request()), "01 08 05 08 00 00")
        << "a request, method 8, class 1288, object 0, no payload";
    EXPECT_EQ(transport.btids[0], 5) << "under the reserved id";
    // Checked after the error and the short reply too: the id must come back even when no reading
    // does.
    EXPECT_EQ(pool->freeCount(), 1u) << "and the id is back";
  }
}

TEST_F(tRemoteSensor, NoTransferIdIsAnErrorAndNothingIsSent) {
  tStatus2 holderStatus;
  // A second reserver takes the pool's only id, so the sensor's read finds none and reports the
  // code given to the pool's initialize, -88710.
  nVQBXL100::iBTIDReserver* other = nVQBXL100::tBTIDReserverFactory::create(holderStatus);
  other->attach(pool, holderStatus);
  ASSERT_NE(other->reserve(0, holderStatus), 0u);
  uint32_t values[1] = {kUntouched};
  tStatus2 status;
  EXPECT_EQ(sensor->read(values, 1, status), 0u);
  EXPECT_EQ(status.getCode(), -88710) << "no made-up reading of 0";
  EXPECT_EQ(values[0], kUntouched);
  EXPECT_TRUE(transport.log.empty());
  other->release(holderStatus);
  nVQBXL100::tBTIDReserverFactory::destroy(other);
}

TEST_F(tRemoteSensor, MissingReserverOrTransport) {
  tBraidQuartzAD7814TempSensorPrimitive unattached(&transport);
  uint32_t values[1] = {kUntouched};
  tStatus2 status;
  EXPECT_EQ(unattached.read(values, 1, status), 0u);
  EXPECT_EQ(status.getCode(), -50004);

  // A null transport is accepted by the constructor and by attachReserver; read is the call that
  // reports it.
  tBraidQuartzAD7814TempSensorPrimitive noTransport(nullptr);
  tStatus2 attach;
  noTransport.attachReserver(pool, attach);
  ASSERT_EQ(attach.getCode(), 0);
  tStatus2 missing;
  EXPECT_EQ(noTransport.read(values, 1, missing), 0u);
  EXPECT_EQ(missing.getCode(), -50004);
  EXPECT_EQ(pool->freeCount(), 1u) << "the id it held is back";
  EXPECT_EQ(values[0], kUntouched);

  tStatus2 twice;
  noTransport.attachReserver(pool, twice);
  EXPECT_EQ(twice.getCode(), -50004) << "one reserver per sensor";
}

TEST(tRemoteSensorOverTheSimulatedBoard, TheBoardAnswersItsReading) {
  // Here the request goes through a tBraidTransport to a simulated board, in place of the canned
  // replies used above, so encoding, dispatch and decoding run together.
  nSim::tSimBraidBoard board;
  board.tempSensor().reading = 0x0C81;
  tStatus2 setup;
  nVQBXL100::tBraidTransport* transport = nVQBXL100::tBraidTransport::create(board, {}, setup);
  nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(setup);
  const uint8_t ids[] = {3};
  pool->initialize(ids, 1, -88710, setup);
  {
    // The inner block ends the sensor's life before the pool and the transport it uses are
    // destroyed below.
    tBraidQuartzAD7814TempSensorPrimitive sensor(transport);
    sensor.attachReserver(pool, setup);
    ASSERT_EQ(setup.getCode(), 0);
    uint32_t values[1] = {kUntouched};
    tStatus2 status;
    EXPECT_EQ(sensor.read(values, 1, status), 1u);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(values[0], 0x0C81u);
    EXPECT_EQ(board.tempSensor().readings, 1u);
    auto log = board.exchanges();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].note, "class 1288 object 0 method 8");
  }
  nVQBXL100::tBTIDPoolFactory::destroy(pool);
  nVQBXL100::tBraidTransport::destroy(transport);
}

}  // namespace
}  // namespace nBoardBusTest
