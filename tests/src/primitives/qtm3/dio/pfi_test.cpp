// The PFI port: byte-group writes, directions from 0xA4's soft copy under
// the select array's lock, output selects, resets with and without a
// record, the watchdog's refusals and clear; the latched PFI port; the PFI
// helper's three lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dioTestSupport.h"
#include "primitives/qtm3/dio/tQTM3LatchedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3PFIHelper.h"
#include "primitives/qtm3/dio/tQTM3PFIImmedDigPrimitive.h"
#include "qtm3/engine/mapLock.h"
#include "support/statusCodes.h"

namespace {

using namespace nDioTest;
using nVQHUQ100::tLineStateGroup;
using nVQHUQ100::tLineStateRecord;
using nVQTESSP100::tQTM3PFIImmedDigPrimitive;

constexpr int32_t kInput = nVQHUQ100::kLineKindInput;
constexpr int32_t kOutput = nVQHUQ100::kLineKindOutput;

constexpr uint32_t select(uint32_t line) { return trig(0xBA + line); }

// The port works on the triggers map that the base class builds, so the map is there before the
// port is created and is destroyed after it. Tests reach the port's registers through the same
// map, which lets them check soft copies as well as the access log.
struct tPfiPort : tDigitalBoard {
  tPfiPort() {
    tStatus2 status;
    port.reset(new tQTM3PFIImmedDigPrimitive(triggers.get(), kDevice, status));
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(take(), tLog{}) << "construction touches no register";
  }
  // The lines of `outputs` outputs at `value`, the rest inputs.
  void start(uint32_t outputs, uint32_t value = 0) {
    const tLineStateGroup groups[2] = {{1, ~outputs & 0xFF, value & 0xFF}, {1, (~outputs >> 8) & 0xFF, value >> 8}};
    const tLineStateRecord record{groups, 2};
    tStatus2 status;
    port->resetLines(&record, 1, status);
    EXPECT_EQ(status.getCode(), 0);
    // The accesses of the reset are dropped, so that a test's first take() shows just what the
    // test itself caused.
    take();
  }
  void kind(uint32_t mask, int32_t kind) {
    tStatus2 status;
    port->setLineKind(mask, kind, status);
    EXPECT_EQ(status.getCode(), 0);
  }
  // What the comm routing primitive does with 0xA4: its own bit, under the
  // select array's lock.
  void routeOwnBit(uint32_t bit) {
    // The lock must cover both reading the soft copy and the flush. Otherwise a direction change
    // by the port between the two would be overwritten with the older value.
    tSyncScope locked(triggers->pfiSelectArray()->sync);
    triggers->regA4.set(triggers->regA4.softCopy() | bit, nullptr);
    triggers->regA4.flush(nullptr, false);
  }

  tModulePtr<tQTM3PFIImmedDigPrimitive> port;
};

// ---------------------------------------------------------------------------
// Writes and directions.

TEST(PfiWrite, GoesOutByByteGroupsLowFirst) {
  tPfiPort board;
  board.start(0xFFFF, 0);
  tStatus2 status;
  EXPECT_EQ(board.port->writeLines(0x0100, 0xFFFF, status), 1u);
  EXPECT_EQ(board.take(), (tLog{wr(trig(0xE0), 2, 0x0100), triggersReadBack()})) << "only the high group";
  EXPECT_EQ(board.port->writeLines(0x0101, 0x0001, status), 1u);
  EXPECT_EQ(board.take(), (tLog{wr(trig(0xE0), 2, 0x0101), wr(trig(0xE0), 2, 0x0001), triggersReadBack()}));
  EXPECT_EQ(board.port->writeLines(0x00FF, 0x0001, status), 1u);
  EXPECT_EQ(board.take(), (tLog{triggersReadBack()})) << "an unchanged group is not written";
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.model.pfiLevels(), 0x0001u);
  uint32_t value = 0;
  EXPECT_EQ(board.port->readLines(0xFFFF, &value, status), 1u);
  EXPECT_EQ(value, 0x0001u);
  // A read takes the levels from 0xE0 in one 16-bit access and needs no read-back after it.
  EXPECT_EQ(board.take(), (tLog{rd(trig(0xE0), 2, 0x0001)}));
}

TEST(PfiDirection, StartsFromTheSoftCopySoThatCommRoutingsBitStays) {
  tPfiPort board;
  board.start(0);
  board.routeOwnBit(1u << 10);
  board.take();
  board.kind(1u << 3, kOutput);
  EXPECT_EQ(board.take(), (tLog{wr(select(3), 1, 16), wr(trig(0xA4), 2, 0x0408), triggersReadBack()}));
  // Bit 10 was set past the port and still shows here: the mask follows the register's soft copy
  // and not a record kept by the port.
  EXPECT_EQ(board.port->directionMask(), 0x0408u);

  board.kind(1u << 10, kInput);
  EXPECT_EQ(board.take(), (tLog{wr(trig(0xA4), 2, 0x0008), triggersReadBack()}))
      << "the low byte is unchanged, so only the whole register goes out";
  EXPECT_EQ(board.port->directionMask(), 0x0008u);
}

TEST(PfiDirection, OnlyOutputsGetTheStaticSelect) {
  tPfiPort board;
  board.start(0);
  board.kind(0x00F0, kOutput);
  EXPECT_EQ(board.take(), (tLog{wr(select(4), 1, 16), wr(select(5), 1, 16), wr(select(6), 1, 16), wr(select(7), 1, 16),
                                wr(trig(0xA4), 2, 0x00F0), triggersReadBack()}));
  board.kind(0x0030, kInput);
  EXPECT_EQ(board.take(), (tLog{wr(trig(0xA4), 2, 0x00C0), triggersReadBack()})) << "no select is written";
  EXPECT_EQ(board.triggers->arrayBA[4].softCopy(), 16u) << "an input keeps its select";
  board.kind(0x0300, kOutput);
  EXPECT_EQ(board.take(),
            (tLog{wr(select(8), 1, 16), wr(select(9), 1, 16), wr(trig(0xA4), 2, 0x03C0), triggersReadBack()}))
      << "the low byte is unchanged: only the whole register goes out";
}

TEST(PfiDirection, AnotherKindIsRefusedAndChangesNothing) {
  for (int32_t kind : {-1, 2, 6, 7}) {
    SCOPED_TRACE(kind);
    tPfiPort board;
    board.start(0x00FF);
    tStatus2 status;
    board.port->setExpiryMasks(0x0003, 0x0001, status);
    board.port->expire(status);
    board.take();
    board.port->setLineKind(0xFF00, kind, status);
    EXPECT_EQ(status.getCode(), kErrNotAllowed);
    EXPECT_EQ(describedDevice(status), "") << "not an expiry refusal";
    EXPECT_EQ(board.take(), tLog{});
    EXPECT_EQ(board.port->directionMask(), 0x00FFu);
  }
}

// ---------------------------------------------------------------------------
// Resets.

TEST(PfiReset, WithoutARecordEveryLineIsAnInputAndNoSelectBecomesStatic) {
  tPfiPort board;
  board.model.setPfiExternal(0x1234);
  // A distinct read-back value lets the test tell that resetLines returns what the read-back
  // register gave, and not a level or a mask.
  board.window.setReadValue(trig(kTriggersReadBack), 4, 0xBEEF);
  tStatus2 status;
  EXPECT_EQ(board.port->resetLines(nullptr, 0, status), 0xBEEFu);
  // The present levels are read and written back as the output value before anything else, so a
  // line that is made an output later starts at the level it had. The selects follow, and the
  // direction comes last.
  tLog expected = {rd(trig(0xE0), 2, 0x1234), wr(trig(0xE0), 2, 0x1234)};
  for (uint32_t line = 0; line < 16; ++line) expected.push_back(wr(select(line), 1, 0));
  expected.push_back(wr(trig(0xA4), 2, 0));
  expected.push_back(rd(trig(kTriggersReadBack), 4, 0xBEEF));
  EXPECT_EQ(board.take(), expected);
  EXPECT_EQ(board.port->directionMask(), 0u);
  EXPECT_EQ(board.port->outputValue(), 0x1234u);
}

TEST(PfiReset, ARecordDrivesItsOutputsAndEachWordReachesOnlyItsOwnEightLines) {
  tPfiPort board;
  board.model.setPfiExternal(0xFFFF);
  // Group 0's words carry bits above its eight lines: they must not count.
  const tLineStateGroup groups[2] = {{1, 0xFF0F, 0xFFA5}, {1, 0xF0, 0x3C}};
  const tLineStateRecord record{groups, 2};
  tStatus2 status;
  board.port->resetLines(&record, 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.port->directionMask(), 0x0FF0u);
  EXPECT_EQ(board.port->outputValue(), (0x3CA5u & 0x0FF0u) | (0xFFFFu & ~0x0FF0u));
  for (uint32_t line = 0; line < 16; ++line) {
    EXPECT_EQ(board.triggers->arrayBA[line].softCopy(), line >= 4 && line < 12 ? 16u : 0u) << line;
  }
  EXPECT_EQ(board.model.pfiDriven(), 0x0FF0u);
  // The levels match in full because the inputs were preloaded with the external 0xFFFF and the
  // outputs are driven from the same value.
  EXPECT_EQ(board.model.pfiLevels(), board.port->outputValue());

  // One group covers eight lines, too few for the sixteen of this port, so the record is refused.
  const tLineStateRecord shortRecord{groups, 1};
  tStatus2 refused;
  board.port->resetLines(&shortRecord, 1, refused);
  EXPECT_EQ(refused.getCode(), kErrValueTooLarge);
  tStatus2 missing;
  // A null record is accepted with a second argument of 0, as in the test above, but with 1 a
  // record is expected and its absence is an error.
  board.port->resetLines(nullptr, 1, missing);
  EXPECT_EQ(missing.getCode(), kErrMissingObject);
}

// The comm routing primitive writes the selects and 0xA4 under the select
// array's lock; a reset that did not take it would write over its update.
TEST(PfiReset, WritesTheSelectsAndDirectionUnderTheSelectArrayLock) {
  tPfiPort board;
  board.take();
  iSync* lock = board.triggers->pfiSelectArray()->sync;
  ASSERT_NE(lock, nullptr);
  lock->acquire();
  std::atomic<bool> done{false};
  // The reset needs a thread of its own, since it has to block on the lock that this thread holds.
  std::thread reset([&] {
    tStatus2 status;
    board.port->resetLines(nullptr, 0, status);
    done = true;
  });
  // The write of the output value comes before the reset takes the lock, so its appearance tells
  // that the thread has got that far. The wait gives up after 5000 polls of a millisecond or more
  // each.
  for (int i = 0; i < 5000 && board.window.writesAt(trig(0xE0)).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(board.window.writesAt(trig(0xE0)).empty()) << "the reset reached the lock";
  // The pause gives a reset that ignored the lock time to go on and write the selects, which the
  // next checks would then catch.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(board.window.writesAt(select(0)).empty());
  EXPECT_TRUE(board.window.writesAt(trig(0xA4)).empty());
  EXPECT_FALSE(done.load());
  lock->release();
  reset.join();
  EXPECT_EQ(board.window.writesAt(trig(0xA4)).size(), 1u);
}

// ---------------------------------------------------------------------------
// The watchdog.

struct tRefusalCase {
  const char* name;
  bool write;
  uint32_t mask;
  int32_t kind;
  int32_t code;
  bool cleared = false;  // the expiry was cleared before the operation
};

// Found by the test framework through the argument's type, so a failing case is printed by its
// name and not as raw bytes.
void PrintTo(const tRefusalCase& c, std::ostream* out) { *out << c.name; }

class PfiRefusal : public testing::TestWithParam<tRefusalCase> {};

// PFI 0..7 outputs, 8..15 inputs; lines 0 and 1 affected, line 0 driven;
// the expiry pending (or cleared: line 1 locked).
TEST_P(PfiRefusal, WhileAnExpiryIsPendingOrHasLockedLines) {
  const tRefusalCase& c = GetParam();
  tPfiPort board;
  board.start(0x00FF);
  tStatus2 status;
  board.port->setExpiryMasks(0x0003, 0x0001, status);
  board.port->expire(status);
  if (c.cleared) board.port->clearExpiry(status);
  board.take();
  // Taken after the clear, because the clear itself changes the direction: here 0x00FF becomes
  // 0x00FD.
  const uint32_t direction = board.port->directionMask();
  if (c.write) {
    EXPECT_EQ(board.port->writeLines(c.mask, 0xFFFF, status), c.code == 0 ? 1u : 0u);
  } else {
    board.port->setLineKind(c.mask, c.kind, status);
  }
  EXPECT_EQ(status.getCode(), c.code);
  // An accepted operation may touch registers, so the checks below hold for refusals alone: the
  // device is named, no register is accessed, not even the read-back, and the direction stays.
  if (c.code == 0) return;
  EXPECT_EQ(describedDevice(status), kDeviceText);
  EXPECT_EQ(board.take(), tLog{});
  EXPECT_EQ(board.port->directionMask(), direction);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PfiRefusal,
    testing::Values(tRefusalCase{"WriteToAffectedLines", true, 0x0002, 0, kErrWatchdogExpiredLines},
                    tRefusalCase{"WriteBesideThem", true, 0x00F0, 0, 0},
                    tRefusalCase{"InputOnDrivenLines", false, 0x0001, kInput, kErrWatchdogDrivenLines},
                    tRefusalCase{"OutputOnAffectedLines", false, 0x0002, kOutput, kErrWatchdogExpiredLines},
                    tRefusalCase{"OutputOnAnInput", false, 0x0100, kOutput, kErrDirectionChangeWhileExpired},
                    tRefusalCase{"InputOnAnOutput", false, 0x0010, kInput, kErrDirectionChangeWhileExpired},
                    tRefusalCase{"OutputOnOutputs", false, 0x0030, kOutput, 0},
                    tRefusalCase{"WriteToLockedLines", true, 0x0002, 0, kErrLinesLockedByWatchdog, true},
                    tRefusalCase{"WriteBesideLockedLines", true, 0x0001, 0, 0, true}),
    [](const testing::TestParamInfo<tRefusalCase>& info) { return std::string(info.param.name); });

TEST(PfiWatchdog, AClearMakesTheTristatedLinesLockedInputsAndKeepsTheLevels) {
  tPfiPort board;
  board.start(0x00FF, 0x00AA);
  board.model.setPfiExternal(0xFFFF);
  tStatus2 status;
  // PFI 0..3 and 8..11 take part; 0 and 1 are driven.
  board.port->setExpiryMasks(0x0F0F, 0x0003, status);
  board.port->expire(status);
  board.take();
  board.port->clearExpiry(status);
  EXPECT_EQ(status.getCode(), 0);
  // Affected but not driven are 0x0F0F without 0x0003, that is 0x0F0C. Those lines take the level
  // just read, 0x0F08, and the others keep 0x00A2 of the old output value, giving 0x0FAA. It goes
  // out by groups, low first, and the low group is written although its value is the same. The
  // direction loses the same lines: 0x00FF becomes 0x00F3.
  EXPECT_EQ(board.take(), (tLog{rd(trig(0xE0), 2, 0xFFAA), wr(trig(0xE0), 2, 0x00AA), wr(trig(0xE0), 2, 0x0FAA),
                                wr(trig(0xA4), 2, 0x00F3), triggersReadBack()}));
  EXPECT_EQ(board.port->directionMask(), 0x00F3u);
  EXPECT_EQ(board.port->lockedMask(), 0x000Cu);
  EXPECT_EQ(board.port->outputValue(), 0x0FAAu);
  EXPECT_FALSE(board.port->isExpired());

  tStatus2 locked;
  EXPECT_EQ(board.port->writeLines(0x0004, 0, locked), 0u);
  EXPECT_EQ(locked.getCode(), kErrLinesLockedByWatchdog);
  EXPECT_EQ(describedDevice(locked), kDeviceText);
  // Setting the line's kind again is what lifts the lock; the same write that was refused above
  // then succeeds.
  board.kind(0x0004, kOutput);
  tStatus2 again;
  EXPECT_EQ(board.port->writeLines(0x0004, 0, again), 1u);
}

// ---------------------------------------------------------------------------
// What the PFI port does not have, the latched PFI port, failed statuses.

TEST(PfiPort, RefusesTheCorrelatedOperationsAndAnswersOnlyItsInterface) {
  tPfiPort board;
  tStatus2 format;
  board.port->setCorrelatedFormat(1, 0, nVQHUQ100::kLineKindCorrelatedInput, format);
  EXPECT_EQ(format.getCode(), kErrUnsupported);
  tStatus2 reset;
  board.port->resetCorrelatedOutput(reset);
  EXPECT_EQ(reset.getCode(), kErrUnsupported);
  nVQHUQ100::iImmedDigPrim* port = board.port.get();
  EXPECT_EQ(nVQHUQ100::immedDigCast<nVQHUQ100::iImmedDigPrim>(port), port);
  // The cast answers for the interface and not for the concrete class, so a caller holding the
  // interface cannot get at the class behind it this way.
  EXPECT_EQ(nVQHUQ100::immedDigCast<tQTM3PFIImmedDigPrimitive>(port), nullptr);
}

TEST(PfiLatched, ReadsDI18) {
  tDigitalBoard board;
  nVQTESSP100::tQTM3PFILatchedDigPrimitive latched(board.inputs.get());
  board.model.setLatched(0xFFFFFFFF, 0xA55A);
  tStatus2 status;
  uint32_t value = 0;
  // The mask is applied to the latched word: 0xA55A and 0x0FF0 give 0x0550. The register is in the
  // DI block, which is why this port is built on the inputs map.
  EXPECT_EQ(latched.readLines(0x0FF0, &value, status), 1u);
  EXPECT_EQ(value, 0x0550u);
  EXPECT_EQ(board.take(), (tLog{rd(di(0x18), 2, 0xA55A)}));
  tStatus2 write;
  EXPECT_EQ(latched.writeLines(1, 1, write), 0u);
  EXPECT_EQ(write.getCode(), kErrUnsupported);
}

TEST(PfiFailedStatus, EveryOperationDoesNothing) {
  tPfiPort board;
  // A start with some lines driven and a nonzero value lets a reset, a write or a direction change
  // that slipped through show up in the checks below.
  board.start(0x000F, 0x0005);
  const std::vector<std::pair<const char*, std::function<void(tStatus2&)>>> operations = {
      {"readLines",
       [&](tStatus2& s) {
         // The 7 stands in for the caller's own data: a refused read must leave it as it was and
         // not clear it.
         uint32_t v = 7;
         EXPECT_EQ(board.port->readLines(0xFF, &v, s), 0u);
         EXPECT_EQ(v, 7u);
       }},
      {"writeLines", [&](tStatus2& s) { EXPECT_EQ(board.port->writeLines(0xFF, 0, s), 0u); }},
      {"setLineKind", [&](tStatus2& s) { board.port->setLineKind(0xF0, kOutput, s); }},
      {"resetLines", [&](tStatus2& s) { EXPECT_EQ(board.port->resetLines(nullptr, 0, s), 0u); }},
      {"resyncOutputValue", [&](tStatus2& s) { board.port->resyncOutputValue(s); }},
      {"expire", [&](tStatus2& s) { board.port->expire(s); }},
      {"setExpiryMasks", [&](tStatus2& s) { board.port->setExpiryMasks(0xF, 0xF, s); }},
      {"clearExpiry", [&](tStatus2& s) { board.port->clearExpiry(s); }},
  };
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    tStatus2 held;
    fail(held);
    run(held);
    // The earlier error has to survive with its code and its origin, so that a caller who checks
    // once at the end sees the first failure.
    EXPECT_EQ(held.getCode(), -50150);
    EXPECT_EQ(fileOf(held), "earlier");
    EXPECT_EQ(board.take(), tLog{});
    EXPECT_EQ(board.port->directionMask(), 0x000Fu);
    EXPECT_EQ(board.port->outputValue(), 0x0005u);
    EXPECT_FALSE(board.port->isExpired());
  }
}

// ---------------------------------------------------------------------------
// The PFI helper.

TEST(PfiHelper, DrivesAndReadsItsThreeLinesKeepingTheOtherUsersBits) {
  tDigitalBoard board;
  nVQTESSP100::tQTM3PFIHelper helper(board.services.get());
  tStatus2 status;
  helper.initialize(status);
  EXPECT_EQ(board.take(), (tLog{wr(bs(0x10), 1, 1), wr(bs(0x12), 1, 0), servicesReadBack()}))
      << "line 0 high, lines 1 and 2 low (the second is already clean)";

  board.services->writeReg12Bits(0x01, 0x01, false, &status);  // another user's bit
  board.take();
  EXPECT_EQ(helper.writeLines(0x07, 0x06, status), 1u);
  EXPECT_EQ(board.take(), (tLog{wr(bs(0x10), 1, 0), wr(bs(0x12), 1, 0x11), wr(bs(0x12), 1, 0x19), servicesReadBack()}));

  board.window.setReadValue(bs(0x10), 1, 0x01);
  uint32_t value = 0;
  EXPECT_EQ(helper.readLines(0x16, &value, status), 1u);
  EXPECT_EQ(value, 0x16u);
  EXPECT_EQ(board.take(), (tLog{rd(bs(0x10), 1, 0x01), rd(bs(0x12), 1, 0x19)}));
  EXPECT_EQ(helper.readLines(0x02, &value, status), 1u);
  EXPECT_EQ(value, 0x02u) << "only the lines asked for";
  EXPECT_EQ(helper.writeLines(0x02, 0, status), 1u);
  board.take();
  EXPECT_EQ(helper.readLines(0x06, &value, status), 1u);
  EXPECT_EQ(value, 0x04u);
  EXPECT_EQ(status.getCode(), 0);

  helper.setLineKind(0x07, kOutput, status);
  EXPECT_EQ(status.getCode(), 0);
  // Unlike the PFI port, the helper does not answer to this interface's token, so a cast to it
  // yields null.
  EXPECT_EQ(helper.dynamicCast(classTokenOf<nVQHUQ100::iImmedDigPrim>()), nullptr);
  const std::vector<std::pair<const char*, std::function<void(tStatus2&)>>> later = {
      {"resetLines", [&](tStatus2& s) { helper.resetLines(nullptr, 0, s); }},
      {"setCorrelatedFormat", [&](tStatus2& s) { helper.setCorrelatedFormat(1, 0, 6, s); }},
      {"resetCorrelatedOutput", [&](tStatus2& s) { helper.resetCorrelatedOutput(s); }},
      {"resyncOutputValue", [&](tStatus2& s) { helper.resyncOutputValue(s); }},
  };
  for (const auto& [name, run] : later) {
    SCOPED_TRACE(name);
    // A fresh status for each call, because an error left by the one before would keep the next
    // from reporting its own.
    tStatus2 local;
    run(local);
    EXPECT_EQ(local.getCode(), kErrUnsupported);
  }
  board.take();
  tStatus2 held;
  fail(held);
  EXPECT_EQ(helper.writeLines(0x07, 0, held), 0u);
  helper.initialize(held);
  EXPECT_EQ(board.take(), tLog{});
}

}  // namespace
