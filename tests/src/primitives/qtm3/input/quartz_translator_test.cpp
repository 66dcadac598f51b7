// The Quartz AI translator's sample-size rules: the board's FIFO word width
// in Quartz 0x14 with the AI block's 0x28 bit 8, the first rule that
// applies deciding.
#include <gtest/gtest.h>

#include <string>

#include "inTimingTestSupport.h"
#include "testkit/registerBusHolderStandIn.h"

namespace {

using namespace nInTimingTest;

// Puts the translator between two simulated buses, one for the AI block and one for the board's
// port, so a test can see which side a write went to.
class QuartzTranslator : public testing::Test {
 protected:
  void SetUp() override {
    // The port needs its bus before the board map attaches through it, which is why board is built
    // here and not in an initializer like ai.
    port.bus = &portSim.bus;
    board = attachMap<tQuartz>(port, &buildStatus);
    ASSERT_EQ(buildStatus.getCode(), 0);
    // Sends out what building the maps left dirty, so that the cleared logs show only the
    // translator's own accesses.
    ai->flushAll(&buildStatus);
    aiSim.window.clearLog();
    portSim.window.clearLog();
  }
  tStatus2 buildStatus;
  tSimulatedBus aiSim{kAIWindow, kAIReadBack};
  tSimulatedBus portSim{0x100};
  nTestFakes::tRegisterBusHolderStandIn port;  // with hardware behind it
  std::unique_ptr<tAI> ai = attachMap<tAI>(aiSim.bus, &buildStatus);
  tQTM3AIInterruptDispatcher dispatcher{ai.get(), buildStatus};
  std::unique_ptr<tQuartz> board;
};

// size, word3 and word4 are the inputs; words is the value expected in Quartz 0x14 and bit8 the
// one in AI 0x28.
struct tSizeCase {
  const char* name;
  uint32_t size;
  uint32_t word3;
  uint32_t word4;
  uint32_t words;  // 0: refused
  uint32_t bit8;
};

class QuartzSampleSize : public QuartzTranslator, public testing::WithParamInterface<tSizeCase> {};

// A set word4 decides first: size 2 then gives 4 and bit 8 set. Next comes word3, where size 4
// gives 4 and a clear bit. Only then does size count: 2 gives 4, 4 gives 8, and 3 is refused
// before either register is written.
TEST_P(QuartzSampleSize, TheFirstRuleThatAppliesDecides) {
  const tSizeCase& k = GetParam();
  tQuartzAITranslator translator(ai.get(), &dispatcher, board.get());
  tInputFIFOSettingsData fifo;
  fifo.sampleSize = k.size;
  fifo.field3 = k.word3;
  fifo.field4 = k.word4;
  tStatus2 status;
  translator.setSampleSize(fifo, status);
  EXPECT_EQ(aiSim.window.readsAt(kAIReadBack), 1u) << "read back in every case";
  if (k.words == 0) {
    EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
    EXPECT_EQ(nTestStatus::lineOf(status), tQuartzAITranslator::kSampleSizeLine);
    EXPECT_TRUE(portSim.window.writesAt(0x14).empty());
    EXPECT_TRUE(aiSim.window.writesAt(0x28).empty());
    return;
  }
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(portSim.window.writesAt(0x14), (std::vector<uint64_t>{k.words}));
  // Checked in the map's soft copy, because a bit that is already 0 may cause no bus write.
  EXPECT_EQ((ai->reg28.softValue() >> 8) & 1u, k.bit8);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuartzSampleSize,
                         testing::Values(tSizeCase{"Word4WinsOverWord3", 2, 1, 1, 4, 1},
                                         tSizeCase{"Word3", 4, 1, 0, 4, 0}, tSizeCase{"TwoBytes", 2, 0, 0, 4, 0},
                                         tSizeCase{"FourBytes", 4, 0, 0, 8, 1},
                                         tSizeCase{"ThreeBytesRefused", 3, 0, 0, 0, 0}),
                         [](const testing::TestParamInfo<tSizeCase>& info) { return std::string(info.param.name); });

}  // namespace
