// The accessors the board devices, stores and analog triggers use on maps
// of other subsystems: the setters drop bits beyond their field (the
// configuration-port SPI map's own names refuse them instead), a write
// variant writes a clean register only when forced, pulse bits are written
// and not kept, the board-services names of 0x04, 0x60 and 0x38, and the
// QTM3 bus's counter, DI and endpoint getters.
#include <gtest/gtest.h>

#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tCounter.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tLintelConfigPortSPI.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "regmaps/qtm3/tTriggers.h"
#include "src/primitives/device/boardBusTestSupport.h"

namespace nBoardBusTest {
namespace {

// The field is six bits wide, so 0x41 is cut to 0x01. Uncut, its top bit would land in bit 14 of
// the register, which the last soft copy check of this part looks at. The low byte gets 0x0C
// first, so that damage to the neighbouring field would show.
TEST(tNeighbourAccessors, ASetterDropsTheBitsBeyondItsField) {
  tSimulatedBus sim(0x10);
  tStatus2 status;
  auto spi = buildMap<tLintelConfigPortSPI>(sim.bus, &status);
  ASSERT_EQ(status.getCode(), 0);
  spi->reg00.setBits0to7(0x0C, &status);
  spi->reg00.setBits8to13(0x41, &status);
  EXPECT_EQ(status.getCode(), 0) << "no error for the dropped bit";
  EXPECT_EQ((spi->reg00.softCopy() >> 8) & 0x3F, 0x01u);
  EXPECT_EQ(spi->reg00.softCopy() & 0xFF, 0x0Cu) << "the field beside it is untouched";
  EXPECT_EQ(spi->reg00.softCopy() >> 14, 0u) << "and so are the ones above";

  // The map's own names of the same setters go through the checked field
  // operations: a transfer format that does not fit is refused whole.
  const uint32_t before = spi->reg00.softCopy();
  spi->setReg0Bits8to13(0x41, &status);
  EXPECT_EQ(status.getCode(), -50005);
  EXPECT_EQ(spi->reg00.softCopy(), before);
}

TEST(tNeighbourAccessors, AWriteVariantWritesACleanRegisterOnlyWhenForced) {
  tSimulatedBus sim(0x110, 0xDC);
  tStatus2 status;
  auto triggers = buildMap<tTriggers>(sim.bus, &status);
  // Leaves the register clean and holding 2, the value both cases set again. The take() after it
  // empties the log, so each case sees just its own accesses.
  triggers->regA0.writeBits0to2(2, &status);
  sim.take();
  struct tCase {
    const char* name;
    bool force;
    tLog log;
  };
  const tCase cases[] = {
      {"unchanged, not forced", false, {}},
      {"unchanged, forced", true, {wr(0xA0, 2, 0x2)}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the value already held does not mark the register dirty, so the unforced write has
    // nothing to send. The dirty check has to come before the write, which could itself clean the
    // register.
    triggers->regA0.setBits0to2(2, &status);
    EXPECT_EQ(triggers->isDirty(tTriggers::tRegA0::kId, &status), 0) << "the setter left it clean";
    triggers->regA0.writeBits0to2(2, &status, c.force);
    EXPECT_EQ(sim.take(), c.log);
  }
  // No force is needed here because the value changes. The 7 is cut to 3, giving 0x300, and the 2
  // still in bits 0 to 2 makes it 0x302.
  triggers->regA0.writeBits8to9(7, &status);
  EXPECT_EQ(sim.take(), (tLog{wr(0xA0, 2, 0x302)})) << "bits 8..9 take 3 of the 7";
  EXPECT_EQ(status.getCode(), 0);
}

TEST(tNeighbourAccessors, PulseBitsAreWrittenAndNotKept) {
  tStatus2 status;
  {
    SCOPED_TRACE("trigger block 0xA0 bit 5");
    tSimulatedBus sim(0x110, 0xDC);
    auto triggers = buildMap<tTriggers>(sim.bus, &status);
    // The 4 waits in the soft copy, so the pulse write carries it along: 0x20 for bit 5 plus 0x04
    // gives 0x24. Afterwards only the 4 may remain.
    triggers->regA0.setBits0to2(4, &status);
    sim.take();
    triggers->regA0.writeBit5(1, &status);
    EXPECT_EQ(sim.take(), (tLog{wr(0xA0, 2, 0x24)}));
    EXPECT_EQ(triggers->regA0.softCopy(), 0x04) << "bit 5 clear in the soft copy, the rest kept";
    // Writing 1 again counts as a change because the bit was cleared after the first write. Had it
    // been kept, the register would look unchanged and this unforced write would be skipped.
    triggers->regA0.writeBit5(1, &status);
    EXPECT_EQ(sim.take(), (tLog{wr(0xA0, 2, 0x24)})) << "so the next arm writes it again";
  }
  {
    SCOPED_TRACE("endpoint 0x2204 bits 0 and 1, 0x2208 bits 0..7");
    tSimulatedBus sim(0x2838, 0x2200);
    auto endpoint = buildMap<tQtmEndpointRegMap>(sim.bus, &status);
    // Starts the register from a known zero, so the values logged next consist of the pulse bits
    // alone.
    endpoint->reg2204.write(0, &status);
    sim.take();
    // The second write must be 0x2 and not 0x3, which shows that bit 0 had left the soft copy
    // before bit 1 was written.
    endpoint->reg2204.writeBit0(1, &status);
    endpoint->reg2204.writeBit1(1, &status);
    EXPECT_EQ(sim.take(), (tLog{wr(0x2204, 4, 0x1), wr(0x2204, 4, 0x2)}));
    EXPECT_EQ(endpoint->reg2204.softCopy(), 0u);
    // 0x118 needs nine bits and the field has eight, so bit 8 is dropped and 0x18 goes out.
    endpoint->reg2208.writeBits0to7(0x118, &status);
    EXPECT_EQ(sim.take(), (tLog{wr(0x2208, 4, 0x18)}));
    EXPECT_EQ(endpoint->reg2208.softCopy(), 0x18u) << "not a pulse: kept";
  }
  EXPECT_EQ(status.getCode(), 0);
}

TEST(tNeighbourAccessors, BoardServicesNamesOfTheScratchRevisionAndDoneRegisters) {
  tSimulatedBus sim(0x80, 0x60);
  tStatus2 status;
  auto services = buildMap<tBrdServices>(sim.bus, &status);
  // The read values are set before any read, and the take() below clears whatever building the map
  // logged, so the log compared later holds just the two named reads.
  sim.window.setReadValue(0x04, 4, 0x12345678);
  sim.window.setReadValue(0x60, 4, 0x08050509);
  sim.take();

  EXPECT_EQ(services->reg04.readField(&status), 0x12345678u);
  EXPECT_EQ(services->reg04.softCopy(), 0x12345678u) << "read into the soft copy";
  EXPECT_EQ(services->reg60R.readField(&status), 0x08050509u);
  EXPECT_EQ(sim.take(), (tLog{rd(0x04, 4, 0x12345678), rd(0x60, 4, 0x08050509)}));
  // The engine's field form is still there beside the name.
  EXPECT_EQ(services->reg04.readField(1, &status), 0x12345678u);
  // Throws away the read made by the field form, so the next comparison sees writes only.
  sim.take();

  // Three calls give two writes. The middle one is skipped because 0x1FF is already in the soft
  // copy and it is not forced.
  services->reg38.writeField(0x1FF, &status, false);
  services->reg38.writeField(0x1FF, &status, false);
  services->reg38.writeField(0x1FF, &status, true);
  EXPECT_EQ(sim.take(), (tLog{wr(0x38, 2, 0x1FF), wr(0x38, 2, 0x1FF)})) << "changed, then only when forced";
  services->reg04.write(0x80000000u, &status);
  EXPECT_EQ(sim.take(), (tLog{wr(0x04, 4, 0x80000000u)}));
  EXPECT_EQ(status.getCode(), 0);

  // A failed status gets its own object, so the clean one is not disturbed. Reads then answer all
  // ones, although the window would give 0x12345678 at 0x04, and even a forced write is held back.
  // All ones can also be a real register value, so callers must look at the status.
  tStatus2 failedBefore;
  fail(failedBefore);
  EXPECT_EQ(services->reg04.readField(&failedBefore), 0xFFFFFFFFu);
  EXPECT_EQ(services->reg60R.readField(&failedBefore), 0xFFFFFFFFu);
  services->reg38.writeField(0x1, &failedBefore, true);
  EXPECT_TRUE(sim.take().empty()) << "no access on a failed status";
}

using tQTM3BusGetters = tBusFixture;

// The getters are compared by pointer with blockMap, so they must hand out the bus's own maps and
// not copies. A block that is not there gives null together with -50150 in the status.
TEST_F(tQTM3BusGetters, CountersDIAndEndpoint) {
  nPlatformHarness::tPlatformDeviceStandIn device;
  tStatus2 status;
  auto bus = bringUp(1, device, quartzDescriptors(), status);
  ASSERT_EQ(status.getCode(), 0);
  for (uint8_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(static_cast<int>(i));
    tCounter* counter = bus->getCounter(i, status);
    EXPECT_NE(counter, nullptr);
    EXPECT_EQ(static_cast<tRegisterMap*>(counter), bus->blockMap(tQTM3Block::counters, i));
  }
  EXPECT_EQ(bus->getDI(status), bus->blockMap(tQTM3Block::di, 0));
  EXPECT_EQ(bus->getEndpoint(status), bus->blockMap(tQTM3Block::endpoint, 0));
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(bus->getCounter(4, status), nullptr);
  EXPECT_EQ(status.getCode(), -50150) << "beyond the four counters";

  // Works on a copy of the descriptor with the DI and endpoint counts set to zero. Bringing up
  // such a bus still succeeds; the absence is reported only when a getter asks for the block.
  tQTM3InstanceDescriptor noDI = kQTM3InstanceDescriptor;
  noDI.blocks[static_cast<uint32_t>(tQTM3Block::di)].count = 0;
  noDI.blocks[static_cast<uint32_t>(tQTM3Block::endpoint)].count = 0;
  tStatus2 other;
  auto bare = bringUp(1, device, oneInstance(noDI), other);
  ASSERT_EQ(other.getCode(), 0);
  EXPECT_EQ(bare->getDI(other), nullptr);
  EXPECT_EQ(other.getCode(), -50150);
  // Without this the -50150 left by getDI would still be there, and the check after getEndpoint
  // would prove nothing.
  other.clear();
  EXPECT_EQ(bare->getEndpoint(other), nullptr);
  EXPECT_EQ(other.getCode(), -50150);
}

}  // namespace
}  // namespace nBoardBusTest
