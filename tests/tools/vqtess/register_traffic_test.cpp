// The --trace decoder: each access named by the register it reached, read
// and write views told apart by direction and width, embedded blocks at
// their offsets, and what no register covers shown as such.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtm3/engine/registerBus.h"
#include "registerTraffic.h"
#include "regmaps/qtm3/tAI.h"

using namespace nVqtess;

namespace {

// Member order matters, as members are built from top to bottom: the window is opened in
// `traffic`, and the bus takes the window's base and the address of `status`. Both must therefore
// stand above the bus.
class RegisterTraffic : public testing::Test {
 protected:
  tRegisterTraffic traffic;
  nSim::tSimRegisterWindow& window = traffic.openWindow(0x90, "ai");
  tStatus2 status;
  tMemoryMappedRegisterBus bus{window.base(), 0x90, 0, &status};
};

TEST_F(RegisterTraffic, NamesEachAccessByTheRegisterItReached) {
  tAI map(&bus, &status);
  ASSERT_EQ(status.getCode(), 0);
  traffic.describe(window, map);
  // Clearing the log here leaves just the eight accesses below to be counted and decoded, whatever
  // the map's setup did.
  window.clearLog();

  bus.write32(0x00, 0, &status);
  // Reads return what is staged here, not what was written: 0x00 takes 0 and reads 0x1234, while
  // 0x40 takes 1 and, with nothing staged, reads 0.
  window.setReadValue(0x00, 4, 0x1234);
  bus.read32(0x00, &status);
  bus.write16(0x18, 0x0303, &status);
  bus.read16(0x08, &status);
  bus.write32(0x40, 1, &status);
  bus.read32(0x40, &status);
  bus.read32(0x38, &status);
  // A register does start at 0x00, but it is 32 bits wide, so an 8-bit write matches none.
  bus.write8(0x00, 7, &status);
  EXPECT_EQ(traffic.accessCount(), 8u);
  const std::vector<std::string> expected = {
      "ai: write 0x0000 32 tAI.tReg00W = 0x00000000",
      "ai: read  0x0000 32 tAI.tReg00R = 0x00001234 (field 1=0x1234)",
      "ai: write 0x0018 16 tAI.tReg18 = 0x0303 (field 1=0x3 field 2=0x3)",
      "ai: read  0x0008 16 tAI.tReg08R16 = 0x0000",
      "ai: write 0x0040 32 tInTimer.tReg00 = 0x00000001 (field 1=0x1)",
      "ai: read  0x0040 32 tInTimer.tStatus00 = 0x00000000",
      "ai: read  0x0038 32 (no register) = 0x00000000",
      "ai: write 0x0000  8 (no register) = 0x07",
  };
  EXPECT_EQ(traffic.decoded(), expected);
}

TEST_F(RegisterTraffic, AWindowNoMapDescribesShowsRawOffsets) {
  bus.write32(0x10, 5, &status);
  EXPECT_EQ(traffic.decoded(), std::vector<std::string>{"ai: write 0x0010 32 (no register) = 0x00000005"});
}

TEST(RegisterTrafficEmpty, NoWindowNoLines) {
  tRegisterTraffic traffic;
  EXPECT_EQ(traffic.accessCount(), 0u);
  EXPECT_TRUE(traffic.decoded().empty());
}

}  // namespace
