// The student device's maps and the calibration subsystems: multimeter
// slots by range, the active area reaching both embedded maps, the
// composite's refusals, and each family's parts by EEPROM and sensor kind,
// the teardown order and construction under failing allocations.
#include <gtest/gtest.h>

#include "braid/device/tBraidCalPWMPrimitive.h"
#include "braid/device/tBraidQTM3EEPROM.h"
#include "braid/device/tBraidTesselCalSubsystem.h"
#include "primitives/beryl/tBerylCalSubsystem.h"
#include "primitives/device/tCalSubsystem.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/eeprom/tEduLAB_EEPROMContentMap.h"
#include "primitives/garnet/tGarnetCalSubsystem.h"
#include "primitives/jasper/tJasperCalSubsystem.h"
#include "primitives/onyx/tOnyxCalSubsystem.h"
#include "primitives/quartz/tQuartzCalSubsystem.h"
#include "src/braid/device/calStorageTestSupport.h"

namespace nCalStorageTest {
namespace {

using namespace nEEPROMContent;
using nSim::nSampleImages::kRemoteMultimeter14693Field;
using nSim::nSampleImages::kRemoteMultimeter14694Field;
using nSim::nSampleImages::kRemoteRegion0Field;
using nSim::nSampleImages::kRemoteRegion1Field;
using nSim::nSampleImages::tRemoteLayout;

// Each bound is a number, a power of ten and a unit code, so {2, 3, 5} reads as 2 x 10^3 = 2000.
constexpr tPhysicalValueRange kOhms2000 = {{0, 0, 5}, {2, 3, 5}};
// A well-formed range that the multimeter table does not hold, so the lookup has to refuse it by
// its bounds and not because it is absent.
constexpr tPhysicalValueRange kVolts5 = {{-5, 0, 1}, {5, 0, 1}};
constexpr tPhysicalValueRange kVolts10 = {{-10, 0, 1}, {10, 0, 1}};

class StudentMaps : public tCalStorageFixture {};

// Room for both AI blocks and the AO blocks behind them.
constexpr uint16_t kCalibrationAreaSize = 600;

// A located student-device subsystem over the sample image.
struct tStudent {
  // The context's simulated flag and the board must be in place before the subsystem is
  // constructed, since the constructor works through both. Its outcome lands in the status member,
  // which each test asserts before it touches the subsystem.
  explicit tStudent(uint32_t simulated = 0) : product("edul", nEEPROMKind::kStudentDevice, kBusKindUSB, 2048, true) {
    tRemoteLayout layout;
    layout.student = true;
    layout.calibrationAreaSize = kCalibrationAreaSize;
    usb = std::make_unique<tUsbBoard>(nSim::nSampleImages::remoteImage(layout).bytes());
    product.context.simulated = simulated;
    const tCalibrationBlock block{kLayout, 0};
    subsystem.reset(new tBraidTesselCalSubsystem(usb->dispatcher(), usb->pool, &product.record, &product.context,
                                                 &block, 512, 512, status));
  }
  // The cast is unchecked and the pointer is dereferenced at once. It holds only when construction
  // succeeded for a student product and the map exists, so check the status first.
  tEduLAB_EEPROMContentMap& map() { return *static_cast<tEduLAB_EEPROMContentMap*>(subsystem->contentMap()); }
  // Member order matters: the subsystem is given pointers into the product and the board's pool.
  // Being declared last, it is destroyed first, while both still exist.
  tProduct product;
  std::unique_ptr<tUsbBoard> usb;
  tStatus2 status;
  tModulePtr<tBraidTesselCalSubsystem> subsystem;
};

TEST_F(StudentMaps, MultimeterFieldsFollowTheRangeTableAndTheActiveArea) {
  tStudent s;
  ASSERT_EQ(s.status.getCode(), 0);
  ASSERT_NE(s.subsystem->contentMap(), nullptr);
  EXPECT_EQ(s.subsystem->calPWM(), nullptr) << "the student device has no calibration PWM";
  // The multimeter's area begins 18 bytes past its field. Gain (field 17) lies at 184 from there
  // and offset (field 18) four bytes later at 188, which fits the size of 4 expected below.
  const uint32_t a = kRemoteMultimeter14693Field + 18;
  const uint32_t b = kRemoteMultimeter14694Field + 18;
  struct tCase {
    const char* name;
    uint32_t id;
    uint32_t kind;
    // A pointer, so that a row can pass no range at all, which the lookup must refuse with the
    // same code as an unknown range.
    const tPhysicalValueRange* range;
    uint32_t area;
    int32_t code;
    uint32_t address;
  };
  // Kind 4 is resolved by the multimeter map and kind 2 by the calibration map. The last row
  // counts from region 1: 2 bytes to the area, 16 before the AI blocks, 124 for each AI block,
  // then 17 more. Every refused row differs from the first one in a single input, so the refusal
  // can be pinned on it.
  const tCase cases[] = {
      {"gain, 0 to 2000 ohms", 17, 4, &kOhms2000, kArea14693, 0, a + 184},
      {"offset, 0 to 2000 ohms", 18, 4, &kOhms2000, kArea14693, 0, a + 188},
      {"gain in area 14694", 17, 4, &kOhms2000, kArea14694, 0, b + 184},
      {"-5 to +5 V is no multimeter range", 17, 4, &kVolts5, kArea14693, -50003, 0},
      {"no range", 17, 4, nullptr, kArea14693, -50003, 0},
      {"field 19", 19, 4, &kOhms2000, kArea14693, -50003, 0},
      {"kind 3", 17, 3, &kOhms2000, kArea14693, -50003, 0},
      {"AO kind goes to the calibration area", 17, 2, &kVolts10, kArea14694, 0,
       kRemoteRegion1Field + 2 + 16 + 124 * kLayout.aiCalibrationBlocks + 17},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new status for each row keeps one row's refusal from reaching the next row's calls.
    tStatus2 status;
    // The area is set through the facade but the lookup goes to the map directly, so a right
    // address proves that the setting was passed down to the embedded maps.
    s.subsystem->facade()->setActiveArea(c.area, status);
    uint32_t address = 0, size = 0;
    s.map().lookupField(c.id, c.kind, 0, c.range, 0, address, size, 0, status);
    EXPECT_EQ(status.getCode(), c.code);
    // A refused row lists address 0 only as a filler; what a failed lookup leaves in the outputs
    // is not checked.
    if (c.code == 0) {
      EXPECT_EQ(address, c.address);
      EXPECT_EQ(size, 4u);
    }
  }
  tStatus2 status;
  // The last row left area 14694 active, yet asking for 14693 by name must still give region 0:
  // these getters go by their argument and not by the active area.
  EXPECT_EQ(s.map().calibration().getAreaAddress(kArea14693, status), kRemoteRegion0Field + 2);
  EXPECT_EQ(s.map().calibration().getAreaSize(kArea14693, status), kCalibrationAreaSize);
}

TEST_F(StudentMaps, TheCompositeRefusesWhatItDoesNotHave) {
  tStudent s;
  ASSERT_EQ(s.status.getCode(), 0);
  tEEPROM& facade = *s.subsystem->facade();
  // Each refused call gets its own status, so each -50256 must come from that call and cannot be
  // left over from the one before.
  tStatus2 copy;
  facade.copyCalibrationArea(copy);
  EXPECT_EQ(copy.getCode(), -50256);
  tStatus2 value;
  // The value call has to return the kNoValue marker as well as set the status.
  EXPECT_EQ(facade.getContentValueA(0, value), kNoValue);
  EXPECT_EQ(value.getCode(), -50256);
  uint32_t address = 0, size = 0;
  tStatus2 indexed;
  s.map().lookupIndexed(0, 0, address, size, indexed);
  EXPECT_EQ(indexed.getCode(), -50256);
}

TEST_F(StudentMaps, ASimulatedDeviceKeepsEveryAddressUnlocated) {
  tStudent s(1);
  ASSERT_EQ(s.status.getCode(), 0);
  EXPECT_TRUE(s.usb->store.log.empty()) << "nothing sent";
  tStatus2 status;
  EXPECT_EQ(s.map().multimeter().getAreaAddress(kArea14693, status), kNotLocated);
  EXPECT_EQ(s.map().multimeter().getAreaAddress(kArea14694, status), kNotLocated);
  EXPECT_EQ(s.map().calibration().getAreaAddress(kArea14693, status), kNotLocated);
  EXPECT_EQ(s.map().calibration().getAreaAddress(kArea14694, status), kNotLocated);
  EXPECT_EQ(s.map().stringBase(), kNotLocated);
  uint32_t address = 0, size = 0;
  s.map().lookupField(17, 4, 0, &kOhms2000, 0, address, size, 0, status);
  // The lookup still adds the field's offset to the unlocated base and gives kNotLocated + 184.
  // Comparing a looked-up address with kNotLocated itself would therefore not reveal an unlocated
  // area.
  EXPECT_EQ(address, kNotLocated + 184);
}

// --- calibration subsystems ----------------------------------------------------------

class Subsystems : public tCalStorageFixture {};

// Records member names in the order they are deleted. It must outlive the subsystem it observes,
// because the calls come from the subsystem's destructor.
class tTeardownLog final : public iCalTeardownObserver {
 public:
  void deleting(const char* member) override { deleted.push_back(member); }
  std::vector<std::string> deleted;
};

// Rows fill these flags by position, so their order must match the initializers in the cases and
// in both tests' checks.
struct tBuilt {
  bool storage, map, facade, pwm, sensor;
  bool operator==(const tBuilt&) const = default;
};

TEST_F(Subsystems, RemotePartsByEEPROMKindAndFamily) {
  struct tCase {
    const char* name;
    const char* family;
    uint32_t kind;
    bool student;
    int32_t code;
    tBuilt built;
    // The parts built, in reverse order of dependence: storage goes last because the others work
    // over it. A part that was not built leaves no entry, as the sensor for Onyx.
    std::vector<std::string> teardown;
  };
  // The same EEPROM kind 3 gives Quartz a sensor and Onyx none, so the family decides that part.
  // Kind 4 is refused with -50150, but the storage made before the refusal stays and must still be
  // torn down.
  const tCase cases[] = {
      {"USB Onyx", "onyx", 3, false, 0, {true, true, true, true, false}, {"pwm", "facade", "map", "storage"}},
      {"USB Quartz",
       "qrtz",
       3,
       false,
       0,
       {true, true, true, true, true},
       {"sensor", "pwm", "facade", "map", "storage"}},
      {"USB Jasper",
       "jspr",
       11,
       false,
       0,
       {true, true, true, true, true},
       {"sensor", "pwm", "facade", "map", "storage"}},
      {"student device", "edul", 9, true, 0, {true, true, true, false, false}, {"facade", "map", "storage"}},
      {"a bridge kind", "onyx", 4, false, -50150, {true, false, false, false, false}, {"storage"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The product takes a reference to a five-character array, which the table's pointer cannot
    // supply. The zeroed buffer receives exactly four letters and keeps its terminator.
    char family[5] = {};
    std::copy(c.family, c.family + 4, family);
    tProduct product(reinterpret_cast<const char(&)[5]>(family), c.kind, kBusKindUSB, 2048, c.student);
    tRemoteLayout layout;
    layout.student = c.student;
    tUsbBoard usb(nSim::nSampleImages::remoteImage(layout).bytes());
    const tCalibrationBlock block{kLayout, 0};
    tStatus2 status;
    // Declared outside the inner block, so that it is still alive when the closing brace destroys
    // the subsystem and can be compared afterwards.
    tTeardownLog log;
    {
      tModulePtr<tBraidTesselCalSubsystem> subsystem(new tBraidTesselCalSubsystem(
          usb.dispatcher(), usb.pool, &product.record, &product.context, &block, 512, 512, status));
      EXPECT_EQ(status.getCode(), c.code);
      const tBuilt built{subsystem->storage() != nullptr, subsystem->contentMap() != nullptr,
                         subsystem->facade() != nullptr, subsystem->calPWM() != nullptr,
                         subsystem->sensor() != nullptr};
      EXPECT_EQ(built, c.built);
      // This holds for the refused kind too: the 512 bytes are read before the EEPROM kind is
      // turned down.
      EXPECT_EQ(usb.store.log.front(), "read 0 512") << "the image is fetched at construction";
      subsystem->setTeardownObserver(&log);
    }
    EXPECT_EQ(log.deleted, c.teardown);
  }
}

TEST_F(Subsystems, BridgePartsByKindOnASimulatedBoard) {
  enum tFamily { kQuartz, kJasper, kBeryl, kGarnet, kOnyx };
  struct tCase {
    const char* name;
    tFamily family;
    uint32_t eepromKind;
    uint32_t sensorKind;
    bool calibration;
    bool berylBlock;
    int32_t code;
    tBuilt built;  // pwm: the adaptor here
  };
  // An error does not mean that nothing was built: Jasper with sensor kind 2 reports -50150 but
  // keeps all but the sensor. Nor does code 0 mean a full set: without a calibration block Quartz
  // keeps just its storage and Onyx not even that.
  const tCase cases[] = {
      {"Quartz", kQuartz, 4, 2, true, false, 0, {true, true, true, true, true}},
      {"Quartz with EEPROM kind 3", kQuartz, 3, 2, true, false, -50150, {true, false, false, false, false}},
      {"Quartz without calibration block", kQuartz, 4, 2, false, false, 0, {true, false, false, false, false}},
      {"Jasper with sensor kind 2", kJasper, 4, 2, true, false, -50150, {true, true, true, true, false}},
      {"Jasper", kJasper, 4, 4, true, false, 0, {true, true, true, true, true}},
      {"Beryl without the sensor block", kBeryl, 4, 2, true, false, 0, {true, true, true, true, false}},
      {"Garnet", kGarnet, 10, 0, true, false, 0, {true, true, true, true, false}},
      {"Garnet with kind 4", kGarnet, 4, 0, true, false, -50150, {true, false, false, false, false}},
      {"Onyx", kOnyx, 3, 0, true, false, 0, {true, true, true, true, false}},
      {"Onyx without calibration block", kOnyx, 3, 0, false, false, 0, {false, false, false, false, false}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row uses the Quartz family code; the class picked in the switch below makes the
    // difference between rows. Only the EEPROM size follows the family, 2048 bytes for Onyx and 1
    // MiB for the rest.
    tProduct product("qrtz", c.eepromKind, kBusKindPXIe, c.family == kOnyx ? 2048 : 1024 * 1024);
    const tCalibrationBlock block{kLayout, c.sensorKind};
    // A null pointer is how a subsystem learns that there is no calibration block.
    const tCalibrationBlock* calibration = c.calibration ? &block : nullptr;
    tCalBoardServices board;  // a simulated board touches none of it
    tStatus2 status;
    tModulePtr<tCalSubsystem> subsystem;
    switch (c.family) {
      case kQuartz:
        subsystem.reset(new tQuartzCalSubsystem(&product.record, calibration, board, 1, status));
        break;
      case kJasper:
        subsystem.reset(new tJasperCalSubsystem(&product.record, calibration, board, 1, status));
        break;
      case kBeryl:
        subsystem.reset(new tBerylCalSubsystem(&product.record, calibration, board, 1, status));
        break;
      case kGarnet:
        subsystem.reset(new tGarnetCalSubsystem(&product.record, calibration, board, 1, status));
        break;
      case kOnyx:
        subsystem.reset(new tOnyxCalSubsystem(&product.record, calibration, board, 1, status));
        break;
    }
    ASSERT_TRUE(subsystem);
    EXPECT_EQ(status.getCode(), c.code);
    const tBuilt built{subsystem->storage() != nullptr, subsystem->contentMap() != nullptr,
                       subsystem->facade() != nullptr, subsystem->adaptor() != nullptr, subsystem->sensor() != nullptr};
    EXPECT_EQ(built, c.built);
    EXPECT_EQ(subsystem->constructionReadings(), 0u) << "no reading on a simulated board";
  }
}

TEST_F(Subsystems, BridgeTeardownDeletesTheFacadeBeforeMapAndStore) {
  struct tCase {
    const char* name;
    bool beryl;
    std::vector<std::string> order;
  };
  // Both rows pass sensor kind 2, but the board services are empty, so Beryl has no sensor block
  // and its log starts with the adaptor.
  const tCase cases[] = {
      {"Quartz", false, {"sensor", "adaptor", "facade", "map", "storage"}},
      {"Beryl", true, {"adaptor", "facade", "map", "storage"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tProduct product("qrtz", 4, kBusKindPXIe, 1024 * 1024);
    const tCalibrationBlock block{kLayout, 2};
    tStatus2 status;
    tTeardownLog log;
    {
      tModulePtr<tCalSubsystem> subsystem;
      if (c.beryl)
        subsystem.reset(new tBerylCalSubsystem(&product.record, &block, tCalBoardServices{}, 1, status));
      else
        subsystem.reset(new tQuartzCalSubsystem(&product.record, &block, tCalBoardServices{}, 1, status));
      ASSERT_EQ(status.getCode(), 0);
      // The observer is attached after construction, so the log holds only what the destructor
      // deletes at the end of this block.
      subsystem->setTeardownObserver(&log);
    }
    EXPECT_EQ(log.deleted, c.order);
  }
}

TEST_F(Subsystems, ConstructionSurvivesEveryFailedAllocation) {
  // Products, board and block are made outside the swept lambdas, so the failures fall on the
  // subsystems' own construction and teardown.
  tProduct remote("qrtz", 3);
  tUsbBoard usb;
  const tCalibrationBlock block{kLayout, 2};
  nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        tStatus2 status;
        // Neither the status nor the pointer is checked, since a run may end with an error or with
        // no object. The run passes if construction and the release at the lambda's end both get
        // through.
        tModulePtr<tBraidTesselCalSubsystem> subsystem(new tBraidTesselCalSubsystem(
            usb.dispatcher(), usb.pool, &remote.record, &remote.context, &block, 512, 512, status));
      },
      nTestSupport::tSweepOptions{});
  tProduct bridge("qrtz", 4, kBusKindPXIe, 1024 * 1024);
  nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        tStatus2 status;
        tModulePtr<tQuartzCalSubsystem> quartz(
            new tQuartzCalSubsystem(&bridge.record, &block, tCalBoardServices{}, 1, status));
        // Garnet refuses EEPROM kind 4, as the table above shows, so this also sweeps the path
        // that stops early with only the storage built.
        tModulePtr<tGarnetCalSubsystem> garnet(
            new tGarnetCalSubsystem(&bridge.record, &block, tCalBoardServices{}, 1, status));
      },
      nTestSupport::tSweepOptions{});
}

}  // namespace
}  // namespace nCalStorageTest
