// The board driver base under a scripted family: the life cycle as one
// table of command sequences, every command code on a loaded and on a
// stopped driver, the block checks of the commands that read or write
// blocks, initialize, the terminal-set names, and an allocation sweep over
// a whole load and unload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "caps/tCapsList.h"
#include "drivers/tDriverLoadFailureResourcePool.h"
#include "drivers/tTesselDriver.h"
#include "framework/runtime.h"
#include "framework/tResourcePool.h"
#include "hob/deviceTree.h"
#include "support/status.h"
#include "testkit/boardReservation.h"
#include "testkit/productRecords.h"
#include "testkit/scriptedDriverFamily.h"
#include "testkit/sweep.h"

namespace {

using nTestSupport::kScriptedPoolName;
using nTestSupport::tScriptedDriverFamily;
using nVQTESSL100::tTesselDriver;
using nVQTESSL100::tTerminalSetNames;
using tScript = tScriptedDriverFamily::tScript;

constexpr uint32_t kNode = 7;
// The same four words go into the board's tree node and into the reservation request, so the
// reservation code belongs to the driver initialized with this identifier. A driver given another
// one is still found by node number but not by identifier.
constexpr tGUID kGuid{{0x11111111, 0x22222222, 0x33333333, 0x44444444}};

enum class tBoardKind { kSimulated, kBridge, kUsb, kNone };

const tProductCapsRecord* firstOfBus(uint32_t kind) { return nTestSupport::firstRecordOfBus(kind); }

// Stands in as the owner of a reservation. Each service request gets null and leaves the status
// alone, so a result from the reservation cannot come from a service.
class tNoServices final : public iRuntimeFacade {
 public:
  tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
};

// A device tree holding one board of the kind, the framework's resource
// pool, and the scripted family on top.
struct tWorld {
  // The framework's pool pointer is set first, since initialize fails with kErrFrameworkNotRunning
  // when there is none. A world must therefore exist before its driver is initialized and must
  // outlive it.
  explicit tWorld(tBoardKind kind = tBoardKind::kSimulated) {
    nPlatformHarness::setFrameworkResourcePool(&pool);
    nPlatformHarness::tDeviceTreeStandIn::tNode* node = nullptr;
    switch (kind) {
      case tBoardKind::kSimulated: node = &tree.addSimulatedBoard(kNode); break;
      // A bridge product id holds the subsystem id in its upper 16 bits and the device id in the
      // lower ones, so the shift hands over the subsystem half. The capability list needs at least
      // one PCIe record for this.
      case tBoardKind::kBridge: node = &tree.addBridgeBoard(kNode, firstOfBus(kBusKindPCIe)->productId >> 16); break;
      case tBoardKind::kUsb: node = &tree.addUsbBoard(kNode, firstOfBus(kBusKindUSB)->productId); break;
      case tBoardKind::kNone: break;
    }
    if (node != nullptr) {
      uint8_t bytes[16];
      std::memcpy(bytes, &kGuid, sizeof bytes);
      // The tree takes the identifier as raw bytes, hence the copy of the 16 bytes above. The
      // serial number is the value that command 62 is expected to write, 0x5E41.
      node->setIdentifier(bytes).setU32(kDevicePropertySerialNumber, 0x5E41);
    }
  }
  // Takes the pool pointer back before the pool member itself is destroyed. Drivers declared after
  // the world are gone by then, so their destructors still find the pool.
  ~tWorld() { nPlatformHarness::setFrameworkResourcePool(nullptr); }

  // What a task's reservation of the board's pool gets (0: granted, and
  // given back).
  int32_t reservationCode() { return nTestSupport::boardReservationCode(pool, &owner, kGuid, kScriptedPoolName); }

  nPlatformHarness::tDeviceTreeStandIn tree;
  tResourcePool pool;
  tNoServices owner;
};

// One command: the code, and the in block's first u32 (kNoIn: no in
// block) in a block of inBytes bytes.
constexpr int64_t kNoIn = INT64_MIN;
// An in block is described by its size and first word only. {75, -50103, 8} gives an eight-byte
// block whose first word is right, which separates a length check from a value check.
struct tStep {
  uint32_t code;
  int64_t value = kNoIn;
  uint32_t inBytes = 4;
};

// Sends one command with a status of its own. A command does nothing on a status that already
// holds an error, so a shared one would silence all steps after the first failure. The default 16
// bytes of out block are enough for the 12 that command 61 needs.
int32_t run(tTesselDriver& driver, const tStep& step, uint32_t outBytes = 16) {
  tControlParameterBlock in, out;
  if (step.value != kNoIn) {
    in.resize(step.inBytes);
    int32_t scratch = 0;
    // A word is written only where it fits; a shorter block keeps just its size. The cast keeps
    // the bits of a negative code, so -50103 reaches the driver as the same 32-bit pattern.
    if (step.inBytes >= 4) in.setU32(static_cast<uint32_t>(step.value), scratch);
  }
  out.resize(outBytes);
  tStatus2 status;
  driver.control(step.code, step.value != kNoIn ? &in : nullptr, &out, status);
  return status.getCode();
}

const tStep kLoad{8, 1};

// Joins the set flags in a fixed order with single spaces, so a table row can compare all four at
// once. A recreate that failed part-way gives "stopped created"; a driver with no flag set gives
// the empty string.
std::string flagsOf(const tTesselDriver& d) {
  std::string flags;
  auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!flags.empty()) flags += ' ';
    flags += name;
  };
  add(d.isStopped(), "stopped");
  add(d.isCreated(), "created");
  add(d.isDisabled(), "disabled");
  add(d.isFailureAdopted(), "adopted");
  return flags;
}

// Scripts one operation to fail with the code. With call left at 0 the first load already fails;
// with call 2 the load succeeds and the following recreate fails, and a third attempt succeeds
// again.
tScript failing(tScriptedDriverFamily::tOperation op, int32_t code, uint32_t call = 0) {
  tScript s;
  s.failures[op] = {code, call};
  return s;
}

tScript notReady() {
  tScript s;
  s.notReady = true;
  return s;
}

// --- The life cycle ------------------------------------------------------------

TEST(DriverLifecycle, EachCommandSequenceEndsInItsStatusFlagsAndReservationCode) {
  // Each row is checked four ways after its last step: the returned code, the driver's flags, what
  // a task reserving the board would be told, and the hardware operations in order. The codes of
  // earlier steps are not compared, so a row about a middle step has to end there.
  struct tCase {
    const char* name;
    std::vector<tStep> steps;
    tScript script;
    tBoardKind board;
    int32_t status;  // of the last step
    const char* flags;
    int32_t reservation;
    const char* log;
  };
  using F = tScriptedDriverFamily;
  // Reading a log, with "a second recreate tears the remains down" as the example: the load gives
  // "create routables populate", the stop "release shutdown", and the first recreate "create
  // routables populate release", as its populate is call 2 and fails. The second recreate first
  // adds "release shutdown" for the remains, then builds with "create routables populate". A
  // disable or a failed build adds its own "release", so a later stop shows a second one.
  const tCase cases[] = {
      {"a load with flag 0 builds nothing and refuses the board", {{8, 0}}, {}, tBoardKind::kSimulated, 0, "",
       kErrBoardLoadRefused, "release"},
      {"a load loads", {kLoad}, {}, tBoardKind::kSimulated, 0, "created", 0, "create routables populate"},
      {"a failing createHardware is the board's load failure", {kLoad}, failing(F::kCreateHardware, -50152),
       tBoardKind::kSimulated, -50152, "", -50152, "create release"},
      {"hardware not ready after a load: no error, the board refused", {kLoad}, notReady(), tBoardKind::kSimulated,
       0, "created", kErrBoardHardwareNotReady, "create routables populate release"},
      {"hardware not ready after a recreate: the recreate says so", {kLoad, {2}, {3}}, notReady(),
       tBoardKind::kSimulated, kErrBoardDisabled, "stopped created", kErrBoardHardwareNotReady,
       "create routables populate release release shutdown create routables populate release"},
      {"a disabled board refuses reservations", {kLoad, {67}}, {}, tBoardKind::kSimulated, 0, "created disabled",
       kErrBoardDisabled, "create routables populate release"},
      {"a second disable only sets the flag again", {kLoad, {67}, {67}}, {}, tBoardKind::kSimulated, 0,
       "created disabled", kErrBoardDisabled, "create routables populate release"},
      {"an adopted code replaces the disabling one", {kLoad, {67}, {75, -50103}}, {}, tBoardKind::kSimulated, 0,
       "created adopted", -50103, "create routables populate release"},
      {"the availability guard reports the adopted code", {kLoad, {67}, {75, -50103}, {1}}, {},
       tBoardKind::kSimulated, -50103, "created adopted", -50103, "create routables populate release"},
      {"an adopt of a code that is no error is refused", {kLoad, {67}, {75, 0}}, {}, tBoardKind::kSimulated,
       kErrNotAllowed, "created disabled", kErrBoardDisabled, "create routables populate release"},
      {"an adopt over a code that is not the disabling one changes nothing", {{8, 0}, {75, -50103}}, {},
       tBoardKind::kSimulated, 0, "", kErrBoardLoadRefused, "release"},
      {"an adopt needs exactly four bytes", {kLoad, {67}, {75, -50103, 8}}, {}, tBoardKind::kSimulated,
       kErrNotAllowed, "created disabled", kErrBoardDisabled, "create routables populate release"},
      {"a restart of a disabled board is refused", {kLoad, {67}, {1}}, {}, tBoardKind::kSimulated, kErrBoardDisabled,
       "created disabled", kErrBoardDisabled, "create routables populate release"},
      {"a stop of a disabled board reports and stops all the same", {kLoad, {67}, {2}}, {}, tBoardKind::kSimulated,
       kErrBoardDisabled, "stopped disabled", kErrNoSuchResource,
       "create routables populate release release shutdown"},
      {"a recreate after that rebuilds and keeps the board disabled", {kLoad, {67}, {2}, {3}, {1}}, {},
       tBoardKind::kSimulated, kErrBoardDisabled, "created disabled", 0,
       "create routables populate release release shutdown create routables populate"},
      {"a restart with reboot clears the disabled state", {kLoad, {67}, {60}}, {}, tBoardKind::kSimulated, 0,
       "created", 0, "create routables populate release release shutdown create routables populate"},
      {"a restart with reboot reboots a real bridge board", {kLoad, {60}}, {}, tBoardKind::kBridge, kErrMissingObject,
       "stopped", kErrNoSuchResource, "create routables populate release shutdown"},
      {"a restart with reboot leaves a USB board's node alone", {kLoad, {60}}, {}, tBoardKind::kUsb, 0, "created", 0,
       "create routables populate release shutdown create routables populate"},
      {"a restart without reboot stops and recreates", {kLoad, {1}}, {}, tBoardKind::kSimulated, 0, "created", 0,
       "create routables populate release shutdown create routables populate"},
      {"a recreate of a driver that is not stopped does nothing", {kLoad, {3}}, {}, tBoardKind::kSimulated, 0,
       "created", 0, "create routables populate"},
      {"a second stop does nothing", {kLoad, {2}, {2}}, {}, tBoardKind::kSimulated, kErrDriverStopped, "stopped",
       kErrNoSuchResource, "create routables populate release shutdown"},
      {"a self-test after a failed load reports the failure and runs no test", {kLoad, {16}},
       failing(F::kPopulateResources, -50352), tBoardKind::kSimulated, -50352, "created", -50352,
       "create routables populate release"},
      {"a self-test of a loaded board runs", {kLoad, {16}}, {}, tBoardKind::kSimulated, 0, "created", 0,
       "create routables populate selftest"},
      {"a second load over a built board is refused", {kLoad, kLoad}, {}, tBoardKind::kSimulated, kErrNotAllowed,
       "created", 0, "create routables populate"},
      {"a second load over a half-built board is refused", {kLoad, kLoad}, failing(F::kPopulateResources, -50352),
       tBoardKind::kSimulated, kErrNotAllowed, "created", -50352, "create routables populate release"},
      {"a recreate failing part-way stays stopped", {kLoad, {2}, {3}}, failing(F::kPopulateResources, -50352, 2),
       tBoardKind::kSimulated, -50352, "stopped created", -50352,
       "create routables populate release shutdown create routables populate release"},
      {"a stop after it tears the remains down", {kLoad, {2}, {3}, {2}}, failing(F::kPopulateResources, -50352, 2),
       tBoardKind::kSimulated, kErrDriverStopped, "stopped", kErrNoSuchResource,
       "create routables populate release shutdown create routables populate release release shutdown"},
      {"a second recreate tears the remains down and tries again", {kLoad, {2}, {3}, {3}},
       failing(F::kPopulateResources, -50352, 2), tBoardKind::kSimulated, 0, "created", 0,
       "create routables populate release shutdown create routables populate release release shutdown create "
       "routables populate"},
      {"a stopped adopted board answers as stopped", {kLoad, {67}, {75, -50103}, {2}, {1}}, {},
       tBoardKind::kSimulated, kErrDriverStopped, "stopped adopted", kErrNoSuchResource,
       "create routables populate release release shutdown"},
      {"a stopped board is loaded and running for neither query", {kLoad, {2}, {5}}, {}, tBoardKind::kSimulated,
       kErrDriverStopped, "stopped", kErrNoSuchResource, "create routables populate release shutdown"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own world, because a load failure or a disabled state is recorded in the
    // pool and would leak into the next case. The world comes before the driver so that it is
    // destroyed after it.
    tWorld world(c.board);
    tScriptedDriverFamily driver(c.script);
    tStatus2 status;
    driver.initialize(kGuid, kNode, status);
    ASSERT_EQ(status.getCode(), 0);
    int32_t last = 0;
    // The steps go on after a failing one, which the sequences rely on: in {8, 67, 2, 3, 1} the
    // stop returns kErrBoardDisabled and the recreate must still run.
    for (const tStep& step : c.steps) last = run(driver, step);
    EXPECT_EQ(last, c.status);
    EXPECT_EQ(flagsOf(driver), c.flags);
    EXPECT_EQ(world.reservationCode(), c.reservation);
    // Compared while the driver is still alive, so the teardown done by its destructor is not part
    // of these logs.
    EXPECT_EQ(driver.log, c.log);
  }
}

TEST(DriverLifecycle, DestructionTearsDownWhateverIsBuiltOnceAndDropsTheRecord) {
  struct tCase {
    const char* name;
    std::vector<tStep> steps;
    tScript script;
    const char* log;
  };
  // Only the tail of each log comes from the destructor. "loaded" gets its "release shutdown"
  // there, while "stopped cleanly" already had both from command 2 and the destructor adds
  // nothing. For "disabled", the first "release" belongs to command 67 and the second, with
  // "shutdown", to the destructor.
  const tCase cases[] = {
      {"loaded", {kLoad}, {}, "create routables populate release shutdown"},
      {"stopped cleanly", {kLoad, {2}}, {}, "create routables populate release shutdown"},
      {"a recreate that failed part-way",
       {kLoad, {2}, {3}},
       failing(tScriptedDriverFamily::kPopulateResources, -50352, 2),
       "create routables populate release shutdown create routables populate release release shutdown"},
      {"disabled", {kLoad, {67}}, {}, "create routables populate release release shutdown"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tWorld world;
    std::string log;
    auto* driver = new tScriptedDriverFamily(c.script);
    ASSERT_NE(driver, nullptr);
    // The driver's own log disappears with the driver, so the operations are collected in a string
    // that outlives it and can be compared after the delete.
    driver->logSink = &log;
    tStatus2 status;
    driver->initialize(kGuid, kNode, status);
    for (const tStep& step : c.steps) run(*driver, step);
    delete driver;
    EXPECT_EQ(log, c.log);
    // The load failure record is an entry in the framework's pool. One left behind would go on
    // answering reservations for a board that no longer has a driver.
    EXPECT_EQ(world.pool.entryCount(), 0u);
  }
}

// --- Every code, loaded and stopped ---------------------------------------------

TEST(DriverCommands, EveryCodeOnALoadedAndOnAStoppedDriver) {
  struct tRow {
    uint32_t code;
    int32_t loaded;
    int32_t stopped;
  };
  // In block: the u32 1 in four bytes; out block: 16 bytes.
  const tRow supported[] = {
      {1, 0, kErrDriverStopped},
      {2, 0, kErrDriverStopped},
      {3, 0, 0},
      {5, 0, kErrDriverStopped},
      {6, 0, kErrDriverStopped},
      {8, kErrNotAllowed, 0},  // a loaded board is not built over; a stopped one is empty
      {11, 0, 0},
      {12, 0, kErrDriverStopped},
      {13, 0, kErrDriverStopped},
      {16, 0, kErrDriverStopped},
      {19, 0, 0},
      {60, 0, 0},
      {61, 0, 0},
      {62, 0, 0},
      {63, 0, 0},
      {64, kErrNotAllowed, kErrNotAllowed},  // no load failure
      {65, kErrNotAllowed, kErrNotAllowed},
      {66, kErrNotAllowed, kErrNotAllowed},
      {67, 0, 0},
      {74, 0, 0},
      {75, 0, 0},
  };
  // The loop runs one code past kLastCommand, so the upper bound of the dispatch is tested too.
  // Codes in between without a row in the table must answer kErrUnsupported in both states.
  for (uint32_t code = 0; code <= tTesselDriver::kLastCommand + 1; ++code) {
    const tRow* row = nullptr;
    for (const tRow& r : supported)
      if (r.code == code) row = &r;
    // World and driver are rebuilt for each code and state, because codes such as 2, 60 and 67
    // change the driver and would alter the answer to the next one.
    for (const bool stopped : {false, true}) {
      SCOPED_TRACE("code " + std::to_string(code) + (stopped ? " stopped" : " loaded"));
      tWorld world;
      tScriptedDriverFamily driver;
      tStatus2 status;
      driver.initialize(kGuid, kNode, status);
      ASSERT_EQ(run(driver, kLoad), 0);
      if (stopped) { ASSERT_EQ(run(driver, {2}), 0); }
      const int32_t expected = row == nullptr ? kErrUnsupported : stopped ? row->stopped : row->loaded;
      // The value 1 matters to the codes that read it: for 8 it asks for a real load, and for 75
      // it is accepted, whereas the life cycle table shows that a 0 there is refused.
      EXPECT_EQ(run(driver, {code, 1}), expected);
    }
  }
}

TEST(DriverCommands, NothingHappensOnAStatusThatHoldsAnError) {
  tWorld world;
  tScriptedDriverFamily driver;
  tStatus2 status;
  driver.initialize(kGuid, kNode, status);
  // The error goes in after initialize, so that only control meets it. Command 8 with an in block
  // would otherwise start building, and the empty log shows that it did not get that far.
  status.setCode(-1, "test", "test", 1);
  tControlParameterBlock in;
  in.resize(4);
  driver.control(8, &in, nullptr, status);
  EXPECT_EQ(status.getCode(), -1);
  EXPECT_EQ(driver.log, "");
}

// --- Blocks ------------------------------------------------------------------------

TEST(DriverCommands, BlockChecks) {
  // Marks a missing out block, which is a different case from a block that is too short. The value
  // is far above any size used in the table.
  constexpr uint32_t kAbsent = 0xFFFFFFFF;
  struct tCase {
    const char* name;
    bool loadFailed;  // the board's load was refused (flag 0), so the EEPROM commands serve it
    bool eeprom;
    uint32_t code;
    std::vector<uint8_t> in;  // empty with inAbsent: no block
    bool inAbsent;
    uint32_t outBytes;  // kAbsent: no out block
    int32_t status;
    std::vector<uint8_t> out;  // what the out block holds afterwards (its first bytes)
  };
  // Spells out words in little-endian byte order, whatever the host's order is. 0x5E41 becomes 41
  // 5E 00 00.
  auto words = [](std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return bytes;
  };
  const std::vector<uint8_t> none;
  // The EEPROM rows probe the edges of offset and length. In "66 with length 0xFFFFFFF8 in 8
  // bytes", the two header words plus the length wrap to 0 in 32 bits, so a check that simply
  // added them would accept the block. {0, 5, 9} has four data bytes for a length of five. {62, 4}
  // would need bytes 62 to 65, and gets the store's own range error instead of kErrNotAllowed.
  const tCase cases[] = {
      {"61 with 11 bytes", false, false, 61, none, true, 11, kErrNotAllowed, {}},
      {"61 without out block", false, false, 61, none, true, kAbsent, kErrNotAllowed, {}},
      {"61 writes second, first, third", false, false, 61, none, true, 12, 0, words({0x22, 0x11, 0x33})},
      {"62 with 3 bytes", false, false, 62, none, true, 3, kErrNotAllowed, {}},
      {"62 writes the serial number", false, false, 62, none, true, 4, 0, words({0x5E41})},
      {"64 without a load failure", false, true, 64, words({2}), false, 8, kErrNotAllowed, {}},
      {"64 with 3 bytes in", true, true, 64, {2, 0, 0}, false, 8, kErrNotAllowed, {}},
      {"64 with 7 bytes out", true, true, 64, words({2}), false, 7, kErrNotAllowed, {}},
      {"64 writes values B and A", true, true, 64, words({2}), false, 8, 0, words({0xB2, 0xA2})},
      {"64 without EEPROM is the availability guard", true, false, 64, words({2}), false, 8, 0, {}},
      {"65 without a load failure", false, true, 65, words({4, 4}), false, 8, kErrNotAllowed, {}},
      {"65 with 7 bytes in", true, true, 65, {4, 0, 0, 0, 4, 0, 0}, false, 8, kErrNotAllowed, {}},
      {"65 with an out block shorter than the length", true, true, 65, words({4, 9}), false, 8, kErrNotAllowed, {}},
      {"65 without out block", true, true, 65, words({4, 4}), false, kAbsent, kErrNotAllowed, {}},
      {"65 past the store's end", true, true, 65, words({62, 4}), false, 8, kErrRangeOutsideStorage, {}},
      {"65 reads the bytes", true, true, 65, words({4, 4}), false, 8, 0, {4, 5, 6, 7}},
      {"66 without a load failure", false, true, 66, words({0, 1, 9}), false, kAbsent, kErrNotAllowed, {}},
      {"66 with length 0xFFFFFFF8 in 8 bytes", true, true, 66, words({0, 0xFFFFFFF8}), false, kAbsent,
       kErrNotAllowed, {}},
      {"66 with fewer data bytes than the length", true, true, 66, words({0, 5, 9}), false, kAbsent, kErrNotAllowed,
       {}},
      {"66 writes the bytes", true, true, 66, words({0, 4, 0xDDCCBBAA}), false, kAbsent, 0, {}},
      {"11 without out block", false, false, 11, none, true, kAbsent, kErrNotAllowed, {}},
      {"11 with 3 bytes", false, false, 11, none, true, 3, kErrNotAllowed, {}},
      {"19 without out block", false, false, 19, none, true, kAbsent, kErrNotAllowed, {}},
      {"19 with 3 bytes", false, false, 19, none, true, 3, kErrNotAllowed, {}},
      {"19 writes the simulated flag", false, false, 19, none, true, 4, 0, words({1})},
      {"8 without in block", false, false, 8, none, true, kAbsent, kErrNotAllowed, {}},
      {"8 with 3 bytes", false, false, 8, {1, 0, 0}, false, kAbsent, kErrNotAllowed, {}},
      {"74 with any blocks", false, false, 74, {1, 2, 3}, false, 5, 0, {0, 0, 0, 0, 0}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tWorld world;
    tScript script;
    script.offerEEPROM = c.eeprom;
    tScriptedDriverFamily driver(script);
    // Byte i holds i, so what a read returns also tells where it started: offset 4 and length 4
    // must give 4, 5, 6, 7.
    for (uint32_t i = 0; i < tScriptedDriverFamily::kStoreSize; ++i) driver.storeBytes()[i] = static_cast<uint8_t>(i);
    tStatus2 status;
    driver.initialize(kGuid, kNode, status);
    // Code 8 is the command under test in its own rows.
    if (c.code != 8) { ASSERT_EQ(run(driver, {8, c.loadFailed ? 0 : 1}), 0); }
    tControlParameterBlock in, out;
    if (!c.inAbsent) in.assign(c.in.data(), static_cast<uint32_t>(c.in.size()));
    if (c.outBytes != kAbsent) out.resize(c.outBytes);
    // This is the status initialize used. An error left in it would keep control from doing
    // anything and would show up as the wrong code below.
    driver.control(c.code, c.inAbsent ? nullptr : &in, c.outBytes != kAbsent ? &out : nullptr, status);
    EXPECT_EQ(status.getCode(), c.status);
    if (c.outBytes != kAbsent) { EXPECT_LE(out.writePosition(), out.getSize()); }
    if (!c.out.empty()) {
      // The size is asserted before the comparison, because building the vector below reads that
      // many bytes from the block.
      ASSERT_GE(out.getSize(), c.out.size());
      EXPECT_EQ(std::vector<uint8_t>(out.getData(), out.getData() + c.out.size()), c.out);
    }
    // Holds for rows without an out block as well, since the local block then stays untouched at
    // position 0.
    if (c.status != 0) { EXPECT_EQ(out.writePosition(), 0u) << "a refused command writes nothing"; }
  }
}

TEST(DriverCommands, WriteEEPROMWritesTheBytesAfterTheTwoWords) {
  tWorld world;
  tScript script;
  script.offerEEPROM = true;
  tScriptedDriverFamily driver(script);
  tStatus2 status;
  driver.initialize(kGuid, kNode, status);
  // The refused load is what opens the EEPROM commands; after a successful one, command 66 would
  // return kErrNotAllowed.
  ASSERT_EQ(run(driver, {8, 0}), 0);
  // Offset 10, length 3, then four data bytes, one more than the length asks for. Store bytes 10
  // to 12 must change, while 9 and 13, the neighbours on either side, must keep their zero.
  const uint8_t bytes[] = {10, 0, 0, 0, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
  tControlParameterBlock in;
  in.assign(bytes, sizeof bytes);
  driver.control(66, &in, nullptr, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(driver.storeBytes()[9], 0);
  EXPECT_EQ(driver.storeBytes()[10], 0xAA);
  EXPECT_EQ(driver.storeBytes()[12], 0xCC);
  EXPECT_EQ(driver.storeBytes()[13], 0) << "only the length's bytes";
}

TEST(DriverCommands, AThirdHardwareValueThatFailsIsWrittenAsZeroAndNotReported) {
  tWorld world;
  tScript script;
  script.thirdValueFails = -50152;
  tScriptedDriverFamily driver(script);
  tStatus2 status;
  driver.initialize(kGuid, kNode, status);
  tControlParameterBlock out;
  out.resize(12);
  driver.control(61, nullptr, &out, status);
  EXPECT_EQ(status.getCode(), 0);
  // The order is second, first, third value, so 0x22 comes before 0x11. The last word is zero, and
  // a failure of the third value must not spoil the two that were read. No load comes before this:
  // the command works on a driver that is only initialized.
  const uint8_t expected[12] = {0x22, 0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out.getData(), expected, 12), 0);
}

TEST(DriverCommands, CommandNineteenFindsNoNodeForAnotherIdentifier) {
  tWorld world;
  tScriptedDriverFamily driver;
  tStatus2 status;
  // The node number is right but the identifier is not the one in the tree. Command 19 searches by
  // identifier, so it ends with a warning and leaves the out block unwritten.
  driver.initialize(tGUID{{9, 9, 9, 9}}, kNode, status);
  tControlParameterBlock out;
  out.resize(4);
  driver.control(19, nullptr, &out, status);
  EXPECT_EQ(status.getCode(), kWarnNoMatchingNode);
  EXPECT_EQ(out.writePosition(), 0u);
}

// --- initialize -----------------------------------------------------------------------

TEST(DriverInitialize, FindsNodeProductAndSimulatedFlag) {
  const tProductCapsRecord* bridge = firstOfBus(kBusKindPCIe);
  // Checked before the table is built, because its first row reads the record's product id.
  ASSERT_NE(bridge, nullptr);
  struct tCase {
    const char* name;
    bool tree;
    bool pool;
    uint32_t deviceId;     // 0: no node
    uint32_t subsystemId;  // property 19
    int32_t status;
    uint32_t productId;
    uint32_t simulated;
  };
  // For device id 0xC4C4 the product id is the subsystem id shifted up 16 bits plus the device id,
  // so 0x1234 gives 0x1234C4C4, which has no record. A simulated board's device id is used as the
  // product id directly. A missing device tree is no error, yet it leaves the product at 0, unlike
  // a tree that lacks the node.
  const tCase cases[] = {
      {"a bridge board's id is the subsystem id over 0xC4C4", true, true, 0xC4C4, bridge->productId >> 16, 0,
       bridge->productId, 0},
      {"0xC4C4 with property 19 = 0x1234 looks up 0x1234C4C4", true, true, 0xC4C4, 0x1234, kErrUnknownProduct, 0, 0},
      {"no node", true, true, 0, 0, kErrUnreachable, 0, 0},
      {"a simulated board", true, true, kSimulatedDeviceId, 0, 0, kSimulatedDeviceId, 1},
      {"no device tree", false, true, 0, 0, 0, 0, 0},
      {"no framework running", true, false, kSimulatedDeviceId, 0, kErrFrameworkNotRunning, 0, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tResourcePool pool;
    nPlatformHarness::setFrameworkResourcePool(c.pool ? &pool : nullptr);
    {
      // Tree and driver live in an inner scope, so both are destroyed while the framework's pool
      // is still set. The pointer is taken back only after that.
      auto tree = c.tree ? std::make_unique<nPlatformHarness::tDeviceTreeStandIn>() : nullptr;
      if (tree != nullptr && c.deviceId != 0) {
        tree->addNode(kNode, fourCharacterCode(" daq"))
            .setU32(kDevicePropertyDeviceId, c.deviceId)
            .setU32(kDevicePropertySubsystemId, c.subsystemId);
      }
      tScriptedDriverFamily driver;
      tStatus2 status;
      driver.initialize(kGuid, kNode, status);
      EXPECT_EQ(status.getCode(), c.status);
      EXPECT_EQ(driver.productId(), c.productId);
      // Node number and identifier are kept whatever the outcome, so these two checks hold for the
      // failing rows too.
      EXPECT_EQ(driver.deviceNodeId(), kNode);
      EXPECT_EQ(driver.identifier(), kGuid);
      const tTesselDeviceContext& context = driver.deviceContext();
      EXPECT_EQ(context.simulated, c.simulated);
      // The device context is filled only when a product was found. Status 0 alone is not enough:
      // without a device tree initialize succeeds, but the context keeps its null product and
      // kNoNode.
      if (c.status == 0 && c.productId != 0) {
        EXPECT_EQ(*context.identifier, kGuid);
        EXPECT_EQ(context.nodeId, kNode);
        EXPECT_EQ(context.node, driver.deviceNode());
        EXPECT_EQ(context.product, driver.productRecord());
      } else {
        EXPECT_EQ(context.product, nullptr);
        EXPECT_EQ(context.nodeId, tTesselDriver::kNoNode);
      }
    }
    nPlatformHarness::setFrameworkResourcePool(nullptr);
  }
}

// --- Terminal-set names ------------------------------------------------------------------

TEST(DriverTerminalSets, NamesFollowTheProductRecord) {
  static const char* const kApfi1[] = {"APFI1", nullptr};
  static const char* const kApfi0[] = {"APFI0", nullptr};
  static const char* const kBoth[] = {"APFI0", "APFI1", nullptr};
  static const char* const kPrefixOnly[] = {"APFI", "APFI10", nullptr};
  struct tCase {
    const char* name;
    bool ai;
    const char* const* triggerTerminals;  // with ai: null means no trigger entry
    bool trigger;
    bool ao;
    const char* const* aoTerminals;
    const char* names;
  };
  // The output order is fixed: AI first, even without AI capabilities, then AO if present, the
  // common names, ATRIG if there is a trigger, and last APFI0 before APFI1, whichever list names
  // them. With APFI1 on the trigger and APFI0 on AO the list still ends in "ATRIG APFI0 APFI1".
  // "APFI" and "APFI10" add nothing, since neither equals a full terminal name.
  const tCase cases[] = {
      {"no AI, no AO", false, nullptr, false, false, nullptr, "AI TRIGBUS CTR0 CTR1 CTR2 CTR3 DI DO IT0 IT1"},
      {"AO without terminals", true, nullptr, false, true, nullptr, "AI AO TRIGBUS CTR0 CTR1 CTR2 CTR3 DI DO IT0 IT1"},
      {"a trigger naming APFI1 only, no AO", true, kApfi1, true, false, nullptr,
       "AI TRIGBUS CTR0 CTR1 CTR2 CTR3 DI DO IT0 IT1 ATRIG APFI1"},
      {"a trigger without terminal list", true, nullptr, true, false, nullptr,
       "AI TRIGBUS CTR0 CTR1 CTR2 CTR3 DI DO IT0 IT1 ATRIG"},
      {"AO terminals name APFI0", true, nullptr, false, true, kApfi0,
       "AI AO TRIGBUS CTR0 CTR1 CTR2 CTR3 DI DO IT0 IT1 APFI0"},
      {"trigger APFI1 and AO APFI0", true, kApfi1, true, true, kApfi0,
       "AI AO TRIGBUS CTR0 CTR1 CTR2 CTR3 DI DO IT0 IT1 ATRIG APFI0 APFI1"},
      {"both on the trigger", true, kBoth, true, false, nullptr,
       "AI TRIGBUS CTR0 CTR1 CTR2 CTR3 DI DO IT0 IT1 ATRIG APFI0 APFI1"},
      {"a name is matched whole", true, kPrefixOnly, true, true, kPrefixOnly,
       "AI AO TRIGBUS CTR0 CTR1 CTR2 CTR3 DI DO IT0 IT1 ATRIG"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The records are built by hand with all other fields zero, so a name in the result can come
    // only from the fields set here. They hold plain pointers to one another and must all live
    // until the list is built.
    tAnalogTriggerCaps trigger{};
    trigger.terminals = c.triggerTerminals;
    tAICaps ai{};
    ai.analogTrigger = c.trigger ? &trigger : nullptr;
    tAOCaps ao{};
    ao.terminals = c.aoTerminals;
    tProductCapsRecord record{};
    record.aiCaps = c.ai ? &ai : nullptr;
    record.aoCaps = c.ao ? &ao : nullptr;
    tTerminalSetNames names;
    tStatus2 status;
    tTesselDriver::buildTerminalSetNames(&record, names, status);
    EXPECT_EQ(status.getCode(), 0);
    std::string joined;
    for (const char* n : names) joined += (joined.empty() ? "" : " ") + std::string(n);
    EXPECT_EQ(joined, c.names);
  }
}

TEST(DriverTerminalSets, AListThatCannotGrowIsOutOfMemory) {
  nTestSupport::sweepAllocationFailures(
      [](const nTestSupport::tSweepRun&) {
        tTerminalSetNames names;
        tStatus2 status;
        tTesselDriver::buildTerminalSetNames(static_cast<const tProductCapsRecord*>(nullptr), names, status);
        // Checked in both directions: a list that failed to grow must be reported, and
        // kErrOutOfMemory must not appear when the list is whole.
        EXPECT_EQ(status.getCode() == kErrOutOfMemory, names.failed());
        // With no record there are just the common names: AI, TRIGBUS, four counters, DI, DO, IT0
        // and IT1, ten in all. This catches a name that was dropped without the list noticing.
        if (!names.failed()) { EXPECT_EQ(names.size(), 10u); }
      },
      {});
}

// --- Allocation sweep ------------------------------------------------------------------------

TEST(DriverSweep, InitializeLoadStopAndDestructionEachLoadOrRecordTheirFailure) {
  const uint64_t runs = nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        // The framework's pool goes with each run, and must be empty then.
        tWorld world;
        auto* driver = new tScriptedDriverFamily();
        // The driver's own allocation is among those that can fail; such a run has nothing further
        // to test or to free.
        if (driver == nullptr) return;
        tStatus2 status;
        driver->initialize(kGuid, kNode, status);
        // If initialize failed, loading is skipped and the run only checks that destruction leaves
        // the pool empty. The same goes for a failed resize of the in block below.
        if (!failed(status)) {
          tControlParameterBlock in;
          int32_t scratch = 0;
          if (in.resize(4)) {
            in.setU32(1, scratch);
            driver->control(8, &in, nullptr, status);
            // Loaded, or the failure recorded (unless the record itself
            // found no memory).
            if (failed(status)) {
              EXPECT_TRUE(driver->loadFailurePool() != nullptr || status.getCode() == kErrOutOfMemory)
                  << status.getCode();
            } else {
              EXPECT_TRUE(driver->isCreated());
            }
            // A fresh status is needed, because the one from the load may hold an error and the
            // stop would then be skipped. After the stop neither a failure record nor any built
            // part may remain, however far the load got.
            tStatus2 stop;
            driver->control(2, nullptr, nullptr, stop);
            EXPECT_EQ(driver->loadFailurePool(), nullptr);
            EXPECT_FALSE(driver->isBuilt());
          }
        }
        delete driver;
        EXPECT_EQ(world.pool.entryCount(), 0u);
      },
      {});
  // The sweep must have made more than three runs, so that a load which hardly allocates, or a
  // sweep that ends at once, does not pass unnoticed.
  EXPECT_GT(runs, 3u);
}

}  // namespace
