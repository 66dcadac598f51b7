// The Garnet AO FIFO: the prime before a start from empty, the channel
// order, the hold of the outputs at the stop, and the FIFO state and count
// as the board reports them.
#include "src/primitives/garnet/ao/garnetAoTestSupport.h"

namespace nGarnetAOTest {
namespace {

// Drives the FIFO primitive of a 64-channel bundle against the simulated Garnet board and checks
// the register traffic it leaves behind. The fixture hands the FIFO a settings object that it
// keeps owning, so a test edits the settings in place, runs one operation, then reads the logs of
// two windows: the Garnet one, and the QTM3 one that aoRegister offsets refer to. Parameterized
// fixtures derive from it to repeat a start or a count query at several fill levels. Settings must
// be detached from the FIFO before they are freed.
class tGarnetFIFO : public tGarnetBoard {
 protected:
  void SetUp() override {
    tGarnetBoard::SetUp();
    build(64, 8);
    fifo().setSettings(settings.get());
    // Building the bundle may write registers; both logs are emptied so that a test sees the
    // writes of its own calls.
    garnet().window().clearLog();
    window().clearLog();
  }
  void TearDown() override {
    // The list's block is counted with the board's.
    fifo().setSettings(nullptr);
    // Freed after the FIFO has dropped its pointer and before the base teardown, which checks the
    // live counts and would still find the list's block.
    settings.reset();
    tGarnetBoard::TearDown();
  }
  void list(const std::vector<uint32_t>& entries) {
    // Replaces the earlier list. The FIFO holds a pointer to these same settings, so no second
    // setSettings is needed.
    settings->extraWords.clear();
    for (uint32_t e : entries) settings->extraWords.push_back(e);
  }
  std::vector<uint64_t> garnetWrites() {
    std::vector<uint64_t> offsets;
    for (const auto& access : garnet().window().writes()) offsets.push_back(access.offset);
    return offsets;
  }

  std::unique_ptr<tOutputTimingSettingsData> settings = std::make_unique<tOutputTimingSettingsData>();
};

// One fill level at the moment of the start, and whether the start is expected to prime from it.
struct tStartCase {
  const char* name;
  uint32_t fill;
  bool primes;
};

class tGarnetFIFOStart : public tGarnetFIFO, public testing::WithParamInterface<tStartCase> {};

TEST_P(tGarnetFIFOStart, PrimesOnlyFromEmptyThenStrobesTheStart) {
  garnet().setFillLevel(GetParam().fill);
  tStatus2 status;
  fifo().start(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_TRUE(fifo().isStarted());
  // From empty the prime is 65 zero words, one more than the 64 channels built in SetUp. With 5 or
  // 5000 already in the FIFO it is skipped, since zeros would be queued behind samples that are
  // still to go out.
  const size_t words = GetParam().primes ? 65 : 0;
  EXPECT_EQ(garnet().directData(), std::vector<uint64_t>(words, 0));
  EXPECT_EQ(writesAt(aoRegister(0x58)), std::vector<uint64_t>(GetParam().primes ? 16 : 0, 0));
  const auto writes = garnet().window().writes();
  ASSERT_FALSE(writes.empty());
  // Bit 24 of the status register is the start strobe. It has to be the last write, after the
  // prime, and the count below shows that it is written once.
  EXPECT_EQ(writes.back(), (nSim::tSimRegisterWindow::tAccess{true, tGarnetBoardModel::kStatus, 4, 0x1000000}));
  EXPECT_EQ(garnet().window().writesAt(tGarnetBoardModel::kStatus).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(States, tGarnetFIFOStart,
                         testing::Values(tStartCase{"Empty", 0, true}, tStartCase{"Low", 5, false},
                                         tStartCase{"Filled", 5000, false}),
                         [](const testing::TestParamInfo<tStartCase>& info) { return std::string(info.param.name); });

TEST_F(tGarnetFIFO, ProgramBlockWithoutTheQTM3FIFOTouchesOnlyTheOrderRegisters) {
  settings->fifoEnable = 0;
  std::vector<uint32_t> entries;
  // Entry 7 is 70, beyond the 64 channels, to show that the order keeps the low six bits: 70 & 63
  // = 6.
  for (uint32_t i = 0; i < 40; ++i) entries.push_back(i == 7 ? 70 : i);
  list(entries);
  tStatus2 status;
  fifo().programBlock(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_TRUE(window().writes().empty()) << "nothing on the QTM3 side";
  for (uint64_t offset : garnetWrites()) EXPECT_TRUE(offset == 0x14 || offset == 0x18) << std::hex << offset;
  // The strobes are compared as a sequence, so the same three values in another order would fail.
  EXPECT_EQ(garnet().strobes(), (std::vector<uint64_t>{8, 2, 4}));
  std::vector<uint64_t> expected;
  for (uint32_t e : entries) expected.push_back(e & 63);
  EXPECT_EQ(garnet().order(), expected);
  // Channel 6 now stands at positions 6 and 7: a duplicate is kept, not merged.
  EXPECT_EQ(garnet().order()[7], 6u);
}

TEST_F(tGarnetFIFO, ProgramBlockWithTheQTM3FIFORunsItOnChannelZero) {
  settings->fifoEnable = 1;
  list({3, 4});
  tStatus2 status;
  fifo().programBlock(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  // A single write of 1 here and a single 0 at 0x40, whatever the list holds: entries 3 and 4 go
  // to the Garnet order alone.
  EXPECT_EQ(writesAt(aoRegister(0x44)), (std::vector<uint64_t>{1}));
  EXPECT_EQ(writesAt(aoRegister(0x40)), (std::vector<uint64_t>{0}));
  // Its start primes it from empty (16 zeros), then the commit's two.
  EXPECT_EQ(writesAt(aoRegister(0x58)), std::vector<uint64_t>(16 + 2, 0));
  EXPECT_EQ(garnet().order(), (std::vector<uint64_t>{3, 4}));
}

TEST_F(tGarnetFIFO, ProgramWritesTheFlagToBitSevenThenBitFive) {
  settings->fifoFlag = 1;
  tStatus2 status;
  fifo().program(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  // 0x80 is bit 7 and 0x20 is bit 5, as two separate strobes in this order.
  EXPECT_EQ(garnet().strobes(), (std::vector<uint64_t>{0x80, 0x20}));
}

TEST_F(tGarnetFIFO, ClearStartedHoldsTheOutputsAtTheirLastValues) {
  tStatus2 status;
  // Two negative codes and a positive one, so that the sign extension to 32 bits shows in the hold
  // values.
  const int16_t values[3] = {-5, 0x1234, -32768};
  bundle->getDAC(0, status)->writeSample(&values[0], status);
  bundle->getDAC(5, status)->writeSample(&values[1], status);
  bundle->getDAC(6, status)->writeSample(&values[2], status);
  settings->fifoFlag = 1;
  // Entry 70 is channel 6, as the program writes it; not the register at
  // 0x30 + 4 x 70, which is bank 6's update register.
  list({0, 5, 70});
  fifo().start(status);
  // Drops the prime and the start strobe, leaving what clearStarted itself writes.
  garnet().window().clearLog();
  fifo().clearStarted(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_FALSE(fifo().isStarted());
  EXPECT_EQ(garnet().strobes(), (std::vector<uint64_t>{0x40}));
  // -5 is 0xFFFB in 16 bits and 0xFFFFFFFB once sign-extended; -32768 likewise becomes 0xFFFF8000,
  // while 0x1234 stays as it is.
  EXPECT_EQ(garnet().window().writesAt(tGarnetBoardModel::channel(0)), (std::vector<uint64_t>{0xFFFFFFFBu}));
  EXPECT_EQ(garnet().window().writesAt(tGarnetBoardModel::channel(5)), (std::vector<uint64_t>{0x1234}));
  EXPECT_EQ(garnet().window().writesAt(tGarnetBoardModel::channel(6)), (std::vector<uint64_t>{0xFFFF8000u}));
  // Had entry 70 been used unmasked as a register index, the hold value would have landed in bank
  // 6's update register.
  EXPECT_TRUE(garnet().updates(6).empty());
}

struct tCountCase {
  uint32_t fill;
  uint32_t bit26;
};

class tGarnetFIFOCount : public tGarnetFIFO, public testing::WithParamInterface<tCountCase> {};

TEST_P(tGarnetFIFOCount, Bit26IsSetWhileTheFIFOHoldsLessThanOneSamplePerChannel) {
  // Four entries put the limit at 4: a fill of 3 gives 1, a fill of 4 gives 0.
  list({0, 1, 2, 3});
  garnet().setFillLevel(GetParam().fill);
  tStatus2 status;
  EXPECT_EQ(fifo().getStatusBit26(status), GetParam().bit26);
  EXPECT_EQ(status.getCode(), 0);
}

// The last case has bit 18 set above a count of 2. Taken whole it would be 262146, far over the
// limit, and the bit would read 0.
INSTANTIATE_TEST_SUITE_P(Fill, tGarnetFIFOCount,
                         testing::Values(tCountCase{0, 1}, tCountCase{3, 1}, tCountCase{4, 0}, tCountCase{10, 0},
                                         // Bits above 17 are not the count.
                                         tCountCase{0x40000 | 2, 1}),
                         [](const testing::TestParamInfo<tCountCase>& info) {
                           return "Fill" + std::to_string(info.param.fill);
                         });

TEST_F(tGarnetFIFO, StateBitsFollowTheFillLevel) {
  tStatus2 status;
  garnet().setFillLevel(0);
  EXPECT_TRUE(fifo().isState1(status));
  EXPECT_FALSE(fifo().isState2(status));
  garnet().setFillLevel(10);
  EXPECT_TRUE(fifo().isState2(status));
  garnet().setFillLevel(5000);
  EXPECT_TRUE(fifo().isState3(status));
  EXPECT_FALSE(fifo().isState1(status));
  // Checked before the bit 17 query, which fails by design and would hide an error from the state
  // reads.
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(fifo().getStatusBit17(status), 0u);
  EXPECT_EQ(status.getCode(), kErrUnsupported);
}

TEST_F(tGarnetFIFO, AFailedListContainerIsReported) {
  tOutputTimingSettingsData broken;
  // The source list is filled before the fault is armed, so the allocation that fails is the one
  // made by the assignment below.
  broken.extraWords.push_back(1);
  nPlatformHarness::tAllocationFaults::failNth(1);
  *settings = broken;
  nPlatformHarness::tAllocationFaults::disarm();
  // The failed copy does not throw; the container remembers it. With the faults disarmed, the
  // out-of-memory codes below can come from that mark alone.
  ASSERT_TRUE(settings->failed());
  tStatus2 status;
  fifo().programBlock(status);
  EXPECT_EQ(status.getCode(), kErrOutOfMemory);
  // Without a fresh status the second check would pass on the error left by programBlock.
  fresh(status);
  fifo().getStatusBit26(status);
  EXPECT_EQ(status.getCode(), kErrOutOfMemory);
}

}  // namespace
}  // namespace nGarnetAOTest
