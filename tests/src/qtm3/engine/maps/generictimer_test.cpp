// The generic timer: two registers of its own and an input timer whose
// register at x lies at 0x10 + x of the generic timer's window.
#include <gtest/gtest.h>

#include "regmaps/qtm3/tGenericTimer.h"
#include "testkit/registerTable.h"

using namespace nMapTest;
using namespace nRegisterTable;

namespace {

// Fields 8 and 11 are reserved ids. Bits 22 and 30, which lie where they would be, belong to no
// field. Both registers are write-only, so what they hold is known only from their soft copies.
const tRegisterTable kGenericTimerTable = {
    {0, 0x00, 32, kW, "tReg00", "1: 0-5, 2: 6, 3: 7, 4: 8-13, 5: 14, 6: 15, 7: 16-21, 9: 23, 10: 24-29, 12: 31",
     "8, 11", kKept, true},
    {1, 0x08, 32, kW, "tReg08", "1: 0-2", "", kKept, true},
};

class GenericTimer : public testing::Test {
 protected:
  // The window ends exactly where the input timer does: 0x10 plus its 0x3A bytes is 0x4A.
  tSimulatedBus sim{0x4A};
  tStatus2 status;
  std::unique_ptr<tGenericTimer> timer = buildMap<tGenericTimer>(sim.bus, &status);
  std::vector<tAccess> take() { return sim.take(); }
};

TEST_F(GenericTimer, ItsOwnRegistersFollowTheTable) {
  // The checks below dereference the timer, so a failed build has to end the test here.
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(sim.window.log().empty()) << "building the timer touches no hardware";
  EXPECT_EQ(tGenericTimer::kWindowSize, 0x4Au);
  expectMapFollowsTable(*timer, kGenericTimerTable, sim);
  expectResetFollowsTable(*timer, kGenericTimerTable, sim);
  expectFieldsFollowTable(*timer, kGenericTimerTable, sim);
}

// What a getter answers on a failed status the table does not say: the
// values are left alone.
TEST_F(GenericTimer, AFailedStatusTouchesNothing) {
  expectNothingOnFailedStatus(*timer, kGenericTimerTable, sim, std::nullopt);
}

// Every register of the embedded input timer is reached at 0x10 + its own
// offset, with its own width.
TEST_F(GenericTimer, TheInputTimerLiesAt0x10) {
  tInTimer& in = timer->inTimer;
  ASSERT_EQ(timer->embeddedCount(), 1u);
  EXPECT_EQ(timer->embedded(0), &in);
  // These two calls pin the base with literal addresses: 0x10 + 0x2C = 0x3C with four bytes and
  // 0x10 + 0x38 = 0x48 with two. The loop below takes its offsets from the registers themselves.
  in.writeInterruptControl(0x80, &status);
  in.writeConfigStrobe(2, &status);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x3C, 4, 0x80), wr(0x48, 2, 2)}));

  for (uint32_t id = 0; id < in.registerCount(); ++id) {
    tMapRegister* reg = in.registerById(id);
    SCOPED_TRACE(testing::Message() << "input-timer id " << id << " " << reg->layout().className);
    // A register's offset counts from the start of its own map, so the base has to be added to get
    // the bus address.
    uint32_t at = 0x10 + reg->offset();
    unsigned bytes = reg->width() / 8;
    // The way to provoke one access depends on the register. A readable one is refreshed from a
    // planted value, a writable one with a soft copy is flushed by force because it may be clean,
    // and one without a soft copy is written through field 0, the whole register.
    if (reg->isReadable()) {
      sim.window.setReadValue(at, bytes, 0x5A & ones(reg->width()));
      reg->refresh(&status);
      EXPECT_EQ(take(), (std::vector<tAccess>{rd(at, bytes, 0x5A)}));
    } else if (reg->hasSoftCopy()) {
      reg->flush(&status, true);
      EXPECT_EQ(take(), (std::vector<tAccess>{wr(at, bytes, reg->softValue())}));
    } else {
      reg->writeField(0, 1, &status, false);
      EXPECT_EQ(take(), (std::vector<tAccess>{wr(at, bytes, 1)}));
    }
  }
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(GenericTimer, OwnRegisters) {
  // The first flush writes the 0 left dirty by reset. The second finds the register clean and
  // writes nothing.
  timer->reg00.flush(&status, false);
  timer->reg00.flush(&status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x00, 4, 0)}));
  timer->reg00.setField(1, 63, &status);
  EXPECT_EQ(timer->reg00.softCopy(), 0x3Fu);
  constexpr uint32_t kReg00 = tGenericTimer::tReg00::kId;
  // Field 1 ends at 63, so 64 is the first value refused. The reserved ids are refused even with
  // 0, and under a different code.
  const std::vector<tFieldRule> rules = {
      {"64 into the six-bit field 1", kReg00, 1, 64, -50005},
      {"the reserved id 8", kReg00, 8, 0, -50003},
      {"the reserved id 11", kReg00, 11, 0, -50003},
  };
  // An error raised by a register names the file in lower case, while the static lookup in the
  // last test gives tGenericTimer.
  expectFieldRules(*timer, rules, "tgenerictimer");
  timer->reg08.writeField(1, 5, &status, false);
  tStatus2 beyond;
  timer->reg08.writeField(2, 1, &beyond, false);
  EXPECT_EQ(beyond.getCode(), -50003);
  // The soft copy already holds 0x3F, but setField left it dirty, so the first write goes out. The
  // second is clean and unchanged and is dropped, and the third is forced.
  timer->reg00.write(0x3F, &status, false);
  timer->reg00.write(0x3F, &status, false);
  timer->reg00.write(0x3F, &status, true);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x08, 4, 5), wr(0x00, 4, 0x3F), wr(0x00, 4, 0x3F)}));
  EXPECT_EQ(status.getCode(), 0);
}

// The bus object initialises a generic timer after constructing it: a second
// initialisation touches no hardware and leaves the timer as reset does.
TEST_F(GenericTimer, InitialisingAgainIsAReset) {
  // Flushing the timer does not reach the embedded one, so each is flushed separately. Everything
  // is then clean except the field set next.
  timer->flushAll(&status);
  timer->inTimer.flushAll(&status);
  timer->reg08.setBits0to2(3, &status);
  take();
  timer->initialize(&status);
  EXPECT_TRUE(take().empty());
  // Two means both registers are dirty. Register 0x00 was clean before, so the second
  // initialisation marked it again.
  EXPECT_EQ(timer->dirtyByte(0) + timer->dirtyByte(1), 2);
  EXPECT_EQ(timer->reg08.softCopy(), 3u) << "reset keeps the soft copies";
  timer->reg08.flush(&status, false);
  timer->inTimer.writeInterruptControl(1, &status);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x08, 4, 3), wr(0x3C, 4, 1)})) << "the input timer stays at 0x10";
}

TEST_F(GenericTimer, FieldLookups) {
  // The index is the field id. Entry 0 is the whole word, and the reserved ids 8 and 11 answer 0
  // for both mask and shift.
  const uint32_t masks[13] = {0xFFFFFFFF, 0x3F, 0x40, 0x80, 0x3F00, 0x4000, 0x8000, 0x3F0000, 0, 0x800000, 0x3F000000,
                              0, 0x80000000};
  const uint32_t shifts[13] = {0, 0, 6, 7, 8, 14, 15, 16, 0, 23, 24, 0, 31};
  for (uint32_t f = 0; f < 13; ++f) {
    EXPECT_EQ(tGenericTimer::tReg00::fieldMask(f, &status), masks[f]) << "field " << f;
    EXPECT_EQ(tGenericTimer::tReg00::fieldShift(f, &status), shifts[f]) << "field " << f;
  }
  EXPECT_EQ(tGenericTimer::tReg08::fieldMask(1, &status), 0x7u);
  tStatus2 a, b;
  // Id 13 is the first after the last field. It answers all ones, unlike a reserved id, which
  // answers 0.
  EXPECT_EQ(tGenericTimer::tReg00::fieldMask(13, &a), 0xFFFFFFFFu);
  EXPECT_EQ(tGenericTimer::tReg08::fieldShift(2, &b), 0xFFFFFFFFu);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(fileOf(a), "tGenericTimer");
  EXPECT_EQ(b.getCode(), -50003);
}

}  // namespace
