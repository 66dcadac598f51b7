// The bridge reboot over the bridge model: the command sequences, the
// register clearing, the configuration-port windows, the restart, each of
// the waits timing out, the capability refusal, and what it leaves behind.
#include <gtest/gtest.h>

#include "busTestSupport.h"
#include "qtm3/bridge/rebootLintel.h"

namespace nBusTest {
namespace {

using tReboot = tBusFixture;
using tFault = tModel::tRebootFault;

// Sets the poll read cost to 1,000,000 ns, which is 1 ms. The tests that reach a wait combine
// these options with a tFastVirtualClock.
tModel::tOptions fastPolls() {
  tModel::tOptions options;
  options.pollReadNanoseconds = 1'000'000;
  return options;
}

// The writes outside the indirect command port, in order.
tLog plainWrites(tModel& model) {
  // Drops the three offsets of the indirect command port, because the number of polls there is not
  // fixed. What remains keeps its order, so a caller can compare it with a complete expected log.
  tLog out;
  for (const tAccess& a : model.window().writes()) {
    if (a.offset != 0x688 && a.offset != 0x68C && a.offset != 0x740) out.push_back(a);
  }
  return out;
}

TEST_F(tReboot, AFullRebootRunsBothSequencesAndRestartsTheBridge) {
  tModel::tOptions options = fastPolls();
  options.register10 = 0x0003F234;  // 3 in bits 16..19, 0x234 in bits 0..11, ones in 12..15
  tModel model(options);
  tFastVirtualClock clock;
  tStatus2 status;
  rebootLintel(0, &model.device(), nullptr, nullptr, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(model.restarted());
  EXPECT_EQ(model.device().barResourcesHeld(), 0);

  // Sequence A, its target polled until settled, then sequence B and its.
  std::vector<uint64_t> commands = model.window().writesAt(0x688);
  // Four is the least that two sequences can give: a command and at least one poll of its target
  // for each.
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(commands[0], 0x00000201u);
  EXPECT_EQ(commands[1], nLintelReboot::readCommand(nLintelReboot::kTargetA, 0));
  // The literal pins down the encoding as well. The comparison with readCommand alone would still
  // hold if the helper and the reboot changed together.
  EXPECT_EQ(commands[1], 0x202u);
  std::vector<uint64_t> data = model.window().writesAt(0x68C);
  // The data port takes exactly two writes in the whole reboot, one per sequence, so the polls of
  // the targets must not write data.
  EXPECT_EQ(data, (std::vector<uint64_t>{0x00000001u, 0x0F021201u}));
  // Sequence B has no fixed index, since target A may be polled more than once before it settles.
  // The search stops at the end of the log, and the two asserts below keep commands[b] and
  // commands[b + 1] in range.
  size_t b = 0;
  while (b < commands.size() && commands[b] != 0x04000301u) ++b;
  ASSERT_LT(b, commands.size()) << "sequence B";
  ASSERT_LT(b + 1, commands.size());
  EXPECT_EQ(commands[b + 1], nLintelReboot::readCommand(nLintelReboot::kTargetB, 4));
  EXPECT_EQ(commands[b + 1], 0x04000302u);

  // The list is built in the order the reboot must write. Offset 0x58 appears twice, with 0 after
  // the clearing and with 1 as the last write of all.
  tLog expected;
  for (uint32_t offset : {0x100u, 0x104u, 0x380u, 0xC0u, 0xC4u, 0xC8u, 0xCCu}) expected.push_back(wr(offset, 4, 0));
  expected.push_back(wr(0x58, 4, 0));
  // A list of pairs keeps the order and allows a repeated offset: 0x538 takes 0x1B and then 0.
  for (auto [offset, value] : std::initializer_list<std::pair<uint32_t, uint32_t>>{
           {0x580, 0x19044408}, {0x584, 0x80180808}, {0x588, 0x00000008}, {0x58C, 0x00030006}, {0x444, 0},
           {0x510, 0x00000100}, {0x514, 0xFFFFFF14}, {0x538, 0x1B}, {0x538, 0}, {0x590, 0xBEBD1480},
           {0x594, 0xBEC00101}}) {
    expected.push_back(wr(offset, 4, value));
  }
  expected.push_back(wr(0x90, 4, 5));
  // Worked from register10 = 0x0003F234: the 3 from bits 16..19 is copied to bits 24, 20 and 16,
  // and the low twelve bits stay, which gives 0x13330234. The ones in bits 12..15 must not come
  // through.
  expected.push_back(wr(0x84, 4, 0x10000000u | (3u << 24) | (3u << 20) | (3u << 16) | 0x234u));
  expected.push_back(wr(0xB0, 4, 10));
  expected.push_back(wr(0x58, 4, 1));
  // Comparing whole logs also catches an extra write or a changed order, not just a missing value.
  EXPECT_EQ(plainWrites(model), expected);
}

TEST_F(tReboot, EachWaitThatNeverEndsTimesOut) {
  struct tCase {
    const char* name;
    tFault fault;
    // The first three waits belong to the command sequences, which run before the clearing. The
    // last one follows the restart write, so by then both flags are true.
    bool registersCleared;
    bool restartWritten;
  };
  const tCase cases[] = {
      {"command port never ready", tFault::portNeverReady, false, false},
      {"indirect read never done", tFault::readNeverDone, false, false},
      {"target never settles", tFault::targetNeverSettles, false, false},
      {"bridge never restarts", tFault::neverRestarts, true, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tModel::tOptions options = fastPolls();
    options.rebootFault = c.fault;
    tModel model(options);
    tFastVirtualClock clock;
    tStatus2 status;
    rebootLintel(0, &model.device(), nullptr, nullptr, status);
    EXPECT_EQ(status.getCode(), -50152);
    EXPECT_EQ(fileOf(status), "tHardwarePollingTimer");
    // 0x100 is the first register to be cleared, so no write there means that the clearing never
    // began.
    EXPECT_EQ(model.window().writesAt(0x100).empty(), !c.registersCleared);
    EXPECT_EQ(model.restarted(), c.restartWritten);
    EXPECT_EQ(model.device().barResourcesHeld(), 0);
  }
}

TEST_F(tReboot, ABridgeWithoutConfigurationPortsIsRefusedBeforeTheRestart) {
  // Bit 0 alone, bit 16 alone and neither of them: one of the two bits is not enough.
  for (uint32_t capability : {0x1u, 0x10000u, 0u}) {
    SCOPED_TRACE(capability);
    tModel::tOptions options = fastPolls();
    options.capability = capability;
    tModel model(options);
    tFastVirtualClock clock;
    tStatus2 status;
    rebootLintel(0, &model.device(), nullptr, nullptr, status);
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_EQ(fileOf(status), "rebootlintel");
    // 0xCC is the last of the run of cleared registers and 0x580 the first write of the window
    // setup. Together the two checks place the refusal between those steps.
    EXPECT_EQ(model.window().writesAt(0xCC), (std::vector<uint64_t>{0})) << "registers cleared";
    EXPECT_TRUE(model.window().writesAt(0x580).empty());
    EXPECT_TRUE(model.window().writesAt(0x90).empty()) << "no restart";
    EXPECT_FALSE(model.restarted());
    EXPECT_EQ(model.device().barResourcesHeld(), 0);
  }
}

TEST_F(tReboot, NothingHappensForAnotherBusOrAFailedStatus) {
  tModel model;
  tStatus2 status;
  rebootLintel(1, &model.device(), nullptr, nullptr, status);
  EXPECT_EQ(status.getCode(), 0);
  // The second call gets a status that already failed and must leave its code as it is. The access
  // count below covers both calls.
  fail(status);
  rebootLintel(0, &model.device(), nullptr, nullptr, status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(model.window().accessCount(), 0u);
  EXPECT_EQ(model.device().barResourcesHeld(), 0);
}

TEST_F(tReboot, AMissingResourceOrWindowIsReported) {
  {
    SCOPED_TRACE("no BAR resource");
    tModel model;
    model.device().setBarAvailable(false);
    tStatus2 status;
    rebootLintel(0, &model.device(), nullptr, nullptr, status);
    EXPECT_EQ(status.getCode(), -50352);
    EXPECT_EQ(model.window().accessCount(), 0u);
  }
  {
    SCOPED_TRACE("no platform device");
    tStatus2 status;
    rebootLintel(0, nullptr, nullptr, nullptr, status);
    EXPECT_EQ(status.getCode(), -50004);
  }
  {
    SCOPED_TRACE("window not mappable");
    tModel model;
    tStatus2 status;
    tAllocationFaults::failNth(1, nPlatformHarness::kIoSpaceMappingTag);
    rebootLintel(0, &model.device(), nullptr, nullptr, status);
    // Disarmed before the checks, so that the injected failure cannot hit a later allocation.
    tAllocationFaults::disarm();
    EXPECT_EQ(status.getCode(), -52000);
    // The resource is obtained before the window is mapped, so a failed mapping has to give it
    // back.
    EXPECT_EQ(model.device().barResourcesHeld(), 0);
    EXPECT_EQ(model.window().accessCount(), 0u);
  }
  {
    SCOPED_TRACE("address query fails");
    tModel model;
    model.device().failAddressQuery(-50301);
    tStatus2 status;
    rebootLintel(0, &model.device(), nullptr, nullptr, status);
    EXPECT_EQ(status.getCode(), -50301);
    EXPECT_EQ(fileOf(status), "rebootlintel");
    EXPECT_EQ(model.device().barResourcesHeld(), 0);
  }
}

TEST_F(tReboot, APendingRestartWarningStandsOnlyInControlState2) {
  struct tCase {
    uint32_t control;
    int32_t after;
  };
  // The warning stays for 2 and 6, which both have bit 1 set, and is cleared for 0 and 1, which do
  // not.
  for (const tCase& c : {tCase{0, 0}, tCase{1, 0}, tCase{2, 50152}, tCase{6, 50152}}) {
    SCOPED_TRACE(c.control);
    tModel::tOptions options = fastPolls();
    options.control58 = c.control;
    tModel model(options);
    tFastVirtualClock clock;
    tStatus2 status;
    // The code is positive, hence a warning. A negative one would make rebootLintel return without
    // touching the bridge.
    status.setCode(50152, "vqtesslk", "earlier", 1);
    rebootLintel(0, &model.device(), nullptr, nullptr, status);
    EXPECT_EQ(status.getCode(), c.after);
    EXPECT_TRUE(model.restarted()) << "a warning does not stop the reboot";
  }
}

}  // namespace
}  // namespace nBusTest
