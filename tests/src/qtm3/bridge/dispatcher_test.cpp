// The QTM3 block dispatchers: the strobe each source writes to enable,
// disable and acknowledge it (against a transcription of the blocks'
// interrupt tables of our own), the order in which a word's sources are
// dispatched, callbacks and acknowledges, the bus lock around them, and the
// top-level dispatcher over the eleven words.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#include "interruptTestSupport.h"
#include "kernel/sync.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"

namespace nInterruptTest {
namespace {

// Where each block's strobes lie in its rig's window.
struct tPlace {
  uint32_t control;  // enable and acknowledge
  uint32_t disable;
};

// Each address is the block's base in the window plus the register's offset in the timer. The AI
// control strobe is at 0x40 + 0x2C = 0x6C, the address the word cases below spell out.
constexpr tPlace kAIInTimer = {0x40 + 0x2C, 0x40 + 0x30};
constexpr tPlace kDIInTimer = {0x30 + 0x2C, 0x30 + 0x30};
// The DI strobe register takes enable, disable and acknowledge alike, told apart by the bits
// written, so both addresses are the same.
constexpr tPlace kDIStrobe = {0x24, 0x24};
constexpr tPlace kCounter = {0x2C, 0x2C};
constexpr tPlace kGeneral = {0x70, 0x74};
// The out-timers keep their strobes four bytes lower than the in-timers, at 0x28 and 0x2C. For the
// AO block that gives 0x98 and 0x9C.
constexpr tPlace kAOOutTimer = {0x70 + 0x28, 0x70 + 0x2C};
constexpr tPlace kDOOutTimer = {0x34 + 0x28, 0x34 + 0x2C};

// Zero can serve as the marker because a real strobe in these tables sets at least one bit. A
// missing enable or disable is expected to be refused, while a missing acknowledge succeeds
// without a write.
constexpr uint32_t kNone = 0;

// One source as the block's interrupt table gives it.
struct tSourceRow {
  tBlockKind block;
  bool inTimerGroup;  // reached through the AI or DI dispatcher's in-timer group
  uint32_t id;
  tPlace place;
  uint32_t enable;  // kNone: the block enables it elsewhere
  uint32_t disable;
  uint32_t acknowledge;  // kNone: no acknowledge
};

// AI and DI share these seven sources and differ only in where the registers lie. The enable word
// joins the source's enable bit with its acknowledge bit: source 6 has bits 6 and 31, hence
// 0x80000040. Disabling writes the enable bit alone to the other register. Ids 8, 13 and 15 are
// absent because the block's own group handles them.
std::vector<tSourceRow> inTimerRows(tBlockKind block, tPlace place) {
  return {
      {block, true, 6, place, 0x80000040u, 1u << 6, 1u << 31},
      {block, true, 7, place, 0x40000200u, 1u << 9, 1u << 30},
      {block, true, 9, place, 0x01000001u, 1u << 0, 1u << 24},
      {block, true, 10, place, 0x02000002u, 1u << 1, 1u << 25},
      {block, true, 11, place, 0x04000004u, 1u << 2, 1u << 26},
      {block, true, 12, place, 0x08000008u, 1u << 3, 1u << 27},
      {block, true, 14, place, 0x20000020u, 1u << 5, 1u << 29},
  };
}

// Same pattern as the in-timer rows with other bits: source 9 enables with bits 9 and 16, hence
// 0x00010200. Source 15 has no acknowledge bit, so its enable word has one bit only.
std::vector<tSourceRow> outTimerRows(tBlockKind block, tPlace place) {
  return {
      {block, false, 9, place, 0x00010200u, 1u << 9, 1u << 16},
      {block, false, 10, place, 0x01000001u, 1u << 0, 1u << 24},
      {block, false, 11, place, 0x02000002u, 1u << 1, 1u << 25},
      {block, false, 12, place, 0x04000004u, 1u << 2, 1u << 26},
      {block, false, 13, place, 0x20000020u, 1u << 5, 1u << 29},
      {block, false, 14, place, 0x00800040u, 1u << 6, 1u << 23},
      {block, false, 15, place, 0x00000100u, 1u << 8, kNone},
  };
}

// The expected strobes for all six blocks, used by the tests below as their reference. Within one
// block an id occurs only once, even across its two groups, so block and id together identify a
// row.
std::vector<tSourceRow> allRows() {
  std::vector<tSourceRow> rows;
  auto add = [&](const std::vector<tSourceRow>& more) { rows.insert(rows.end(), more.begin(), more.end()); };
  add(inTimerRows(tBlockKind::ai, kAIInTimer));
  // These three use the in-timer's registers but are reached through the AI dispatcher's own
  // group, hence the false.
  add({{tBlockKind::ai, false, 8, kAIInTimer, 0x00400100u, 1u << 8, 1u << 22},
       {tBlockKind::ai, false, 13, kAIInTimer, 0x10000010u, 1u << 4, 1u << 28},
       {tBlockKind::ai, false, 15, kAIInTimer, 0x00000080u, 1u << 7, kNone}});
  add(inTimerRows(tBlockKind::di, kDIInTimer));
  // Sources 0 and 1 have their own register: 0x21 is enable 0x20 with acknowledge 0x01, and 0x82
  // is enable 0x80 with acknowledge 0x02.
  add({{tBlockKind::di, false, 0, kDIStrobe, 0x21, 0x10, 0x01},
       {tBlockKind::di, false, 1, kDIStrobe, 0x82, 0x40, 0x02},
       {tBlockKind::di, false, 8, kDIInTimer, 0x00400100u, 1u << 8, 1u << 22},
       {tBlockKind::di, false, 13, kDIInTimer, 0x10000010u, 1u << 4, 1u << 28},
       {tBlockKind::di, false, 15, kDIInTimer, 0x00000080u, 1u << 7, kNone}});
  // Indexed by source id, giving the acknowledge bit: source 3 uses bit 19. The entry for id 0 is
  // a filler, since the loop gives that source no acknowledge.
  const uint32_t counterBits[] = {0, 31, 30, 19, 21, 22, 29, 27, 28, 20, 26, 25, 24};
  for (uint32_t id = 0; id < 13; ++id) {
    rows.push_back({tBlockKind::counter, false, id, kCounter, kNone, kNone, id == 0 ? kNone : 1u << counterBits[id]});
  }
  add({{tBlockKind::general, false, 0, kGeneral, 0x00010001u, 1u << 0, 1u << 16},
       {tBlockKind::general, false, 1, kGeneral, 0x00020002u, 1u << 1, 1u << 17}});
  add(outTimerRows(tBlockKind::aoOutTimer, kAOOutTimer));
  add(outTimerRows(tBlockKind::doOutTimer, kDOOutTimer));
  return rows;
}

// Pass true only for an AI or DI rig, as the rows and cases here do, because the in-timer pointer
// is dereferenced unchecked.
tQTM3InterruptSourceGroup& groupOf(tBlockRig& rig, bool inTimerGroup) {
  return inTimerGroup ? *rig.inTimer : rig.dispatcher->sources();
}

std::string rowName(const tSourceRow& row) {
  return std::string(blockName(row.block)) + (row.inTimerGroup ? " in-timer" : "") + " source " + std::to_string(row.id);
}

TEST(BlockDispatchers, EverySourceWritesTheStrobesOfItsTable) {
  for (const tSourceRow& row : allRows()) {
    SCOPED_TRACE(rowName(row));
    // A new rig for each row keeps one source's writes and state out of the next one's log.
    tBlockRig rig(row.block);
    ASSERT_EQ(rig.status.getCode(), 0);
    tQTM3InterruptSourceGroup& group = groupOf(rig, row.inTimerGroup);

    // Enable, disable and acknowledge each get their own status. The counter refuses the first
    // two, and a failed status would turn the acknowledge after them into a no-op.
    tStatus2 status;
    group.setEnabled(row.id, true, status);
    if (row.enable == kNone) {
      // The log is not taken here, so a stray write from a refused call would surface in the
      // comparison after the acknowledge.
      EXPECT_EQ(status.getCode(), -50150);
    } else {
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(rig.take(), tLog{wr(row.place.control, 4, row.enable)});
    }
    tStatus2 off;
    group.setEnabled(row.id, false, off);
    if (row.disable == kNone) {
      EXPECT_EQ(off.getCode(), -50150);
    } else {
      EXPECT_EQ(off.getCode(), 0);
      EXPECT_EQ(rig.take(), tLog{wr(row.place.disable, 4, row.disable)});
    }
    tStatus2 ack;
    group.acknowledge(row.id, ack);
    EXPECT_EQ(ack.getCode(), 0);
    // A source without an acknowledge still answers with success; it just writes nothing.
    EXPECT_EQ(rig.take(), row.acknowledge == kNone ? tLog{} : tLog{wr(row.place.control, 4, row.acknowledge)});

    // The same through the source object the notifier names.
    tStatus2 lookup;
    tQTM3InterruptNotifier* notifier = group.notifier(row.id, lookup);
    ASSERT_NE(notifier, nullptr);
    // The notifier and the group must name the same source object, so that acknowledging through
    // either reaches the same register.
    ASSERT_EQ(notifier->source(), group.source(row.id, lookup));
    EXPECT_EQ(notifier->source()->id(), row.id);
    notifier->source()->acknowledge(lookup);
    EXPECT_EQ(rig.take(), row.acknowledge == kNone ? tLog{} : tLog{wr(row.place.control, 4, row.acknowledge)});
    EXPECT_EQ(lookup.getCode(), 0);
  }
}

// Checks the table rather than the dispatchers: each enable word that has an acknowledge must
// consist of exactly two bits, one of them the acknowledge. So the one write that enables a source
// also acknowledges it.
TEST(BlockDispatchers, EnablingWritesTheAcknowledgeBitWithTheEnableBit) {
  for (const tSourceRow& row : allRows()) {
    if (row.enable == kNone || row.acknowledge == kNone) continue;
    SCOPED_TRACE(rowName(row));
    EXPECT_EQ(row.enable & row.acknowledge, row.acknowledge);
    EXPECT_EQ(__builtin_popcount(row.enable), 2);
  }
}

// The counter's acknowledge bits are the counter map's own.
TEST(BlockDispatchers, TheCounterAcknowledgesAsTheCounterMapDoes) {
  tBlockRig rig(tBlockKind::counter);
  // The cast is valid only because a counter rig's map is a tCounter.
  auto& counter = static_cast<tCounter&>(*rig.map);
  for (uint32_t id = 0; id < 13; ++id) {
    SCOPED_TRACE(id);
    tStatus2 status;
    // Both paths run for the same id on the same window and their logs are compared. take()
    // empties the log between them, so the second log holds the map's write alone. For id 0 both
    // logs must be empty.
    rig.dispatcher->acknowledge(id, status);
    tLog ours = rig.take();
    counter.acknowledgeInterrupt(id, &status);
    EXPECT_EQ(rig.take(), ours);
    EXPECT_EQ(status.getCode(), 0);
  }
}

struct tRefusal {
  const char* name;
  tBlockKind block;
  bool inTimerGroup;
  uint32_t id;
  int operation;  // 0 enable, 1 disable, 2 acknowledge
  // Where the failed status says it was raised. Both file and line are compared exactly, so this
  // table has to agree with what the dispatchers report.
  const char* file;
  uint32_t line;
};

TEST(BlockDispatchers, IdsOutsideAGroupAreRefusedWhereTheGroupSays) {
  // The two groups of a block do not cover for each other: the in-timer part refuses 8, 13 and 15,
  // which belong to the block's own group, and the AI group refuses 6, which belongs to the
  // in-timer part. The remaining ids lie outside the block altogether, except counter source 1,
  // which exists but cannot be enabled here.
  const tRefusal cases[] = {
      {"in-timer part enable 8", tBlockKind::ai, true, 8, 0, "tqtm3intimerinterruptdispatcher", 75},
      {"in-timer part disable 13", tBlockKind::di, true, 13, 1, "tqtm3intimerinterruptdispatcher", 103},
      {"in-timer part acknowledge 15", tBlockKind::ai, true, 15, 2, "tqtm3intimerinterruptdispatcher", 137},
      {"in-timer part enable 16", tBlockKind::ai, true, 16, 0, "tqtm3intimerinterruptdispatcher", 75},
      {"ai enable 6 (the in-timer part's)", tBlockKind::ai, false, 6, 0, "tqtm3aiinterruptdispatcher", 56},
      {"ai disable 0", tBlockKind::ai, false, 0, 1, "tqtm3aiinterruptdispatcher", 72},
      {"ai acknowledge all ones", tBlockKind::ai, false, 0xFFFFFFFFu, 2, "tqtm3aiinterruptdispatcher", 93},
      {"di enable 2", tBlockKind::di, false, 2, 0, "tqtm3diinterruptdispatcher", 62},
      {"di disable 7", tBlockKind::di, false, 7, 1, "tqtm3diinterruptdispatcher", 84},
      {"di acknowledge 14", tBlockKind::di, false, 14, 2, "tqtm3diinterruptdispatcher", 111},
      {"counter acknowledge 13", tBlockKind::counter, false, 13, 2, "tqtm3counterinterruptdispatcher", 213},
      {"counter enable 1: the counter map enables", tBlockKind::counter, false, 1, 0, "tqtm3counterinterruptdispatcher",
       213},
      {"general enable 2", tBlockKind::general, false, 2, 0, "tqtm3generalinterruptdispatcher", 48},
      {"general disable 2", tBlockKind::general, false, 2, 1, "tqtm3generalinterruptdispatcher", 61},
      {"general acknowledge 16", tBlockKind::general, false, 16, 2, "tqtm3generalinterruptdispatcher", 80},
      {"out-timer enable 8", tBlockKind::aoOutTimer, false, 8, 0, "tqtm3outtimerinterruptdispatcher", 77},
      {"out-timer disable 0", tBlockKind::doOutTimer, false, 0, 1, "tqtm3outtimerinterruptdispatcher", 105},
      {"out-timer acknowledge 16", tBlockKind::aoOutTimer, false, 16, 2, "tqtm3outtimerinterruptdispatcher", 138},
  };
  for (const tRefusal& c : cases) {
    SCOPED_TRACE(c.name);
    tBlockRig rig(c.block);
    tQTM3InterruptSourceGroup& group = groupOf(rig, c.inTimerGroup);
    tStatus2 status;
    if (c.operation == 2) {
      group.acknowledge(c.id, status);
    } else {
      group.setEnabled(c.id, c.operation == 0, status);
    }
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_EQ(fileOf(status), c.file);
    EXPECT_EQ(lineOf(status), c.line);
    // A refused operation must not have written a strobe before it failed.
    EXPECT_EQ(rig.take(), tLog{});
    // An id of the group (the counter's) still has its notifier.
    const bool inGroup = c.block == tBlockKind::counter && c.id < 13;
    // A fresh status, since the one above has already failed and would make the lookup return null
    // whatever the id.
    tStatus2 lookup;
    // Only the counter's enable case has a notifier: id 1 is below 13, while the acknowledge
    // case's id 13 is just past the end.
    EXPECT_EQ(group.notifier(c.id, lookup) != nullptr, inGroup);
    EXPECT_EQ(lookup.getCode(), inGroup ? 0 : -50150);
  }
}

// Dispatch order per block: every source's bit set, both callbacks bound.
struct tOrderCase {
  tBlockKind block;
  std::vector<uint32_t> order;
};

TEST(BlockDispatchers, AFullWordRunsEverySourceInItsBlocksOrderAcknowledgingEachAfterItsCallbacks) {
  // The order is not ascending by id. AI and DI run the in-timer part's seven sources before their
  // own, and the out-timers start with 13 and end with 12. Each list has to name all the block's
  // sources, because the word dispatched below sets all sixteen bits.
  const tOrderCase cases[] = {
      {tBlockKind::ai, {6, 7, 9, 10, 11, 12, 14, 8, 13, 15}},
      {tBlockKind::di, {6, 7, 9, 10, 11, 12, 14, 0, 1, 8, 13, 15}},
      {tBlockKind::counter, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {tBlockKind::general, {0, 1}},
      {tBlockKind::aoOutTimer, {13, 9, 10, 15, 11, 14, 12}},
      {tBlockKind::doOutTimer, {13, 9, 10, 15, 11, 14, 12}},
  };
  const std::vector<tSourceRow> rows = allRows();
  for (const tOrderCase& c : cases) {
    SCOPED_TRACE(blockName(c.block));
    tBlockRig rig(c.block);
    std::vector<tCall> calls;
    std::vector<std::unique_ptr<tRecordingCallback>> callbacks;
    std::vector<tCall> expected;
    tLog acknowledges;
    for (uint32_t id : c.order) {
      const tSourceRow* row = nullptr;
      // Finds the row to learn which group holds the source and what its acknowledge writes.
      for (const tSourceRow& r : rows) {
        if (r.block == c.block && r.id == id) row = &r;
      }
      ASSERT_NE(row, nullptr);
      tStatus2 status;
      tQTM3InterruptNotifier* notifier = groupOf(rig, row->inTimerGroup).notifier(id, status);
      ASSERT_NE(notifier, nullptr);
      callbacks.push_back(
          std::make_unique<tRecordingCallback>("A" + std::to_string(id), calls, rig.bus.get(), rig.window.get()));
      callbacks.push_back(
          std::make_unique<tRecordingCallback>("B" + std::to_string(id), calls, rig.bus.get(), rig.window.get()));
      // The last two entries are the A and B just added. The notifier gets plain pointers; these
      // stay valid when the vector grows, since only the owning pointers move.
      notifier->setCallbacks(callbacks[callbacks.size() - 2].get(), callbacks.back().get());
      // Name, IRQL, whether the lock is held, and how many writes the log holds when the callback
      // runs. The count is taken before this source's own acknowledge is added, so both callbacks
      // must precede it. In the AI block, source 7 sees one write, that of source 6. In the
      // out-timers, 15 and 11 both see three, because 15 writes none.
      expected.push_back({"A" + std::to_string(id), DISPATCH_LEVEL, true, acknowledges.size()});
      expected.push_back({"B" + std::to_string(id), DISPATCH_LEVEL, true, acknowledges.size()});
      if (row->acknowledge != kNone) acknowledges.push_back(wr(row->place.control, 4, row->acknowledge));
    }
    tStatus2 status;
    // Bits that belong to no source, such as AI bits 0 to 5, are set as well and must be ignored.
    EXPECT_EQ(rig.dispatcher->dispatch(0xFFFF, status), 1u);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(calls, expected)
        << "callbacks at DISPATCH level, under the bus lock, each source's before its acknowledge";
    EXPECT_EQ(rig.take(), acknowledges);
    EXPECT_FALSE(rig.bus->held()) << "released after";
    // Taking the lock raised the level to DISPATCH, and it must be back where it was when dispatch
    // returns.
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  }
}

struct tWordCase {
  const char* name;
  tBlockKind block;
  uint32_t word;
  std::vector<std::string> calls;
  tLog writes;
};

TEST(BlockDispatchers, OnlyTheSetBitsOfKnownSourcesRunAndAreAcknowledgedWithOrWithoutCallbacks) {
  // The words are chosen at the edges: 0x0023 sets bits 0, 1 and 5, which are no AI sources;
  // 0xE000 starts just past the counter's source 12; 0xFFFC leaves out the general block's two
  // sources; 0x01FF stops just below the out-timers' first. In the case with 15 and 11 only 11
  // writes, because 15 has no acknowledge.
  const tWordCase cases[] = {
      {"ai bits 6 and 8: in-timer part first",
       tBlockKind::ai,
       (1u << 8) | (1u << 6),
       {"A6", "B6", "A8", "B8"},
       {wr(0x6C, 4, 1u << 31), wr(0x6C, 4, 1u << 22)}},
      {"ai source 13 unbound: acknowledged all the same", tBlockKind::ai, 1u << 13, {}, {wr(0x6C, 4, 1u << 28)}},
      {"ai source 15 has no acknowledge", tBlockKind::ai, 1u << 15, {"A15", "B15"}, {}},
      {"ai bits of no source", tBlockKind::ai, 0x0023, {}, {}},
      {"di sources 0 and 1", tBlockKind::di, 0x3, {"A0", "B0", "A1", "B1"}, {wr(0x24, 4, 0x01), wr(0x24, 4, 0x02)}},
      {"counter source 0: callbacks, no write", tBlockKind::counter, 0x1, {"A0", "B0"}, {}},
      {"counter source 3", tBlockKind::counter, 0x8, {"A3", "B3"}, {wr(0x2C, 4, 1u << 19)}},
      {"counter bits 13..15 are no sources", tBlockKind::counter, 0xE000, {}, {}},
      {"general source 1", tBlockKind::general, 0x2, {"A1", "B1"}, {wr(0x70, 4, 1u << 17)}},
      {"general bits above 1", tBlockKind::general, 0xFFFC, {}, {}},
      {"out-timer 15 then 11",
       tBlockKind::aoOutTimer,
       (1u << 11) | (1u << 15),
       {"A15", "B15", "A11", "B11"},
       {wr(0x98, 4, 1u << 25)}},
      {"out-timer bits below 9", tBlockKind::doOutTimer, 0x01FF, {}, {}},
  };
  const std::vector<tSourceRow> rows = allRows();
  for (const tWordCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBlockRig rig(c.block);
    std::vector<tCall> calls;
    std::vector<std::unique_ptr<tRecordingCallback>> callbacks;
    for (const tSourceRow& row : rows) {
      if (row.block != c.block) continue;
      // Source 13 of the AI block is left unbound.
      if (c.block == tBlockKind::ai && row.id == 13) continue;
      tStatus2 status;
      tQTM3InterruptNotifier* notifier = groupOf(rig, row.inTimerGroup).notifier(row.id, status);
      callbacks.push_back(std::make_unique<tRecordingCallback>("A" + std::to_string(row.id), calls));
      callbacks.push_back(std::make_unique<tRecordingCallback>("B" + std::to_string(row.id), calls));
      notifier->setCallbacks(callbacks[callbacks.size() - 2].get(), callbacks.back().get());
    }
    tStatus2 status;
    // The answer is 1 even when no bit names a source. It says that the block was dispatched, not
    // that an event was found.
    EXPECT_EQ(rig.dispatcher->dispatch(c.word, status), 1u);
    EXPECT_EQ(namesOf(calls), c.calls);
    EXPECT_EQ(rig.takeWrites(), c.writes);
    EXPECT_EQ(rig.bus->acquires(), 1u) << "the lock is taken whatever the word holds";
  }
}

TEST(BlockDispatchers, NotifiersCountEachCallAndCallOnlyWhatIsBound) {
  tBlockRig rig(tBlockKind::general);
  std::vector<tCall> calls;
  tRecordingCallback a("A", calls), b("B", calls);
  tStatus2 status;
  tQTM3InterruptNotifier* notifier = rig.dispatcher->notifier(1, status);
  ASSERT_NE(notifier, nullptr);

  // Setting a callback returns the one it replaces: null here, and &a when A is taken off further
  // down.
  EXPECT_EQ(notifier->setCallbackA(&a), nullptr);
  EXPECT_EQ(rig.dispatcher->dispatch(0x2, status), 1u);
  EXPECT_EQ(rig.dispatcher->dispatch(0x2, status), 1u);
  EXPECT_EQ(namesOf(calls), (std::vector<std::string>{"A", "A"}));
  EXPECT_EQ(notifier->countA(), 2u);
  EXPECT_EQ(notifier->countB(), 0u) << "an unbound callback is not counted";

  EXPECT_EQ(notifier->setCallbackB(&b), nullptr);
  EXPECT_EQ(notifier->setCallbackA(nullptr), &a);
  calls.clear();
  // Both sources are set, but only source 1 has a callback left, its B. A's count therefore stays
  // at 2.
  EXPECT_EQ(rig.dispatcher->dispatch(0x3, status), 1u);
  EXPECT_EQ(namesOf(calls), (std::vector<std::string>{"B"}));
  EXPECT_EQ(notifier->countA(), 2u);
  EXPECT_EQ(notifier->countB(), 1u);
  tQTM3InterruptNotifier* other = rig.dispatcher->notifier(0, status);
  EXPECT_EQ(other->countA() + other->countB(), 0u) << "source 0 had nothing bound";

  // Resetting clears the counts and keeps the bindings: B can still be notified and starts again
  // at 1, while A, unbound above, answers false.
  notifier->resetCounts();
  EXPECT_EQ(notifier->countA() + notifier->countB(), 0u);
  EXPECT_FALSE(notifier->notifyA());
  EXPECT_TRUE(notifier->notifyB());
  EXPECT_EQ(notifier->countB(), 1u);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(BlockDispatchers, ADispatchThatCannotTakeTheLockDoesNothing) {
  tBlockRig rig(tBlockKind::ai);
  std::vector<tCall> calls;
  tRecordingCallback a("A", calls);
  tStatus2 lookup;
  rig.inTimer->notifier(6, lookup)->setCallbackA(&a);
  rig.bus->refuseLock = true;
  tStatus2 status;
  // Without the lock the source is not acknowledged either, so the event is not marked as handled
  // when no callback has seen it.
  EXPECT_EQ(rig.dispatcher->dispatch(1u << 6, status), 0u);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(rig.take(), tLog{});

  // The lock can be had again, so only the failed status can stop the second dispatch.
  rig.bus->refuseLock = false;
  tStatus2 failedBefore;
  fail(failedBefore);
  EXPECT_EQ(rig.dispatcher->dispatch(1u << 6, failedBefore), 0u);
  EXPECT_TRUE(calls.empty());
  // The status is checked before the lock is tried. The refused attempt above did not count as an
  // acquire either.
  EXPECT_EQ(rig.bus->acquires(), 0u);
  EXPECT_EQ(failedBefore.getCode(), -50150);
}

// A status that has already failed passes through every call unchanged, so a caller can chain
// calls and look at the first error at the end.
TEST(BlockDispatchers, EveryOperationOnAFailedStatusDoesNothing) {
  tBlockRig rig(tBlockKind::di);
  tStatus2 status;
  fail(status);
  rig.dispatcher->setEnabled(0, true, status);
  rig.dispatcher->acknowledge(0, status);
  rig.inTimer->setEnabled(6, false, status);
  rig.inTimer->acknowledge(6, status);
  tStatus2 good;
  // The source is looked up with a good status, because a lookup on the failed one returns null,
  // as is checked just below.
  rig.dispatcher->source(0, good)->setEnabled(true, status);
  rig.dispatcher->source(0, good)->acknowledge(status);
  EXPECT_EQ(rig.dispatcher->notifier(0, status), nullptr);
  EXPECT_EQ(rig.dispatcher->source(0, status), nullptr);
  rig.dispatcher->unbind(0, status);
  EXPECT_EQ(rig.dispatcher->dispatch(0xFFFF, status), 0u);
  EXPECT_EQ(status.getCode(), -50150);
  // Code and origin are still those of the first failure, so none of the calls above replaced it.
  EXPECT_EQ(fileOf(status), "earlier");
  EXPECT_EQ(rig.take(), tLog{});

  tStatus2 built;
  fail(built);
  // Here the map is null as well, but the earlier failure takes precedence and -50150 stays. The
  // counter dispatcher below starts with a good status and therefore reports the null map itself,
  // with -50004.
  tQTM3AIInterruptDispatcher ai(nullptr, built);
  EXPECT_EQ(built.getCode(), -50150);
  tStatus2 missing;
  tQTM3CounterInterruptDispatcher counter(nullptr, missing);
  EXPECT_EQ(missing.getCode(), -50004);
  tStatus2 after;
  EXPECT_EQ(counter.dispatch(1, after), 0u) << "a dispatcher without a bus dispatches nothing";
}

// The IRQL model catches what a callback must not do under the locks.
TEST(BlockDispatchersDeathTest, ACallbackThatWaitsOrTouchesPagedMemoryAborts) {
  // This style starts the test binary again for each death test instead of carrying on in a forked
  // copy, which suits a binary that also starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs the action inside a callback of the general block's source 0, so it executes at DISPATCH
  // level with the bus lock held. Each run has its own rig.
  auto run = [](std::function<void()> action) {
    tBlockRig rig(tBlockKind::general);
    std::vector<tCall> calls;
    tRecordingCallback callback("A", calls);
    callback.action = std::move(action);
    tStatus2 status;
    rig.dispatcher->notifier(0, status)->setCallbackA(&callback);
    (void)rig.dispatcher->dispatch(0x1, status);
  };
  EXPECT_DEATH(run([] {
                 KEVENT event;
                 KeInitializeEvent(&event, NotificationEvent, 0);
                 LARGE_INTEGER oneMillisecond;
                 // A negative value is a relative time in units of 100 ns, so -10000 is one
                 // millisecond. It must not be zero: a wait with a zero timeout only polls and is
                 // allowed at DISPATCH level.
                 oneMillisecond.QuadPart = -10000;
                 (void)KeWaitForSingleObject(&event, Executive, KernelMode, 0, &oneMillisecond);
               }),
               "wait on a dispatcher object at IRQL 2");
  // Without the non-paged flag the memory comes from the paged pool, which must not be used at
  // this level because a page fault could not be served.
  EXPECT_DEATH(run([] { _memDelete(_memNewUsingCRT(16, 0)); }), "paged pool allocated above APC level at IRQL 2");
  // Non-paged memory is fine there.
  run([] { _memDelete(_memNewUsingCRT(16, kMemNonPaged)); });
}

// Unbinding through the block dispatcher waits for a dispatch in flight.
TEST(BlockDispatchers, UnbindReturnsOnlyOnceNoCallbackIsRunning) {
  tBlockRig rig(tBlockKind::general);
  std::vector<tCall> calls;
  tRecordingCallback callback("A", calls);
  // inside reports that the callback has been entered, and release lets it end. Both are atomic
  // because different threads write and read them.
  std::atomic<bool> inside{false}, release{false};
  callback.action = [&] {
    inside = true;
    while (!release) std::this_thread::yield();
  };
  tStatus2 status;
  tQTM3InterruptNotifier* notifier = rig.dispatcher->notifier(0, status);
  notifier->setCallbackA(&callback);

  // Stands in for the interrupt side. It keeps the bus lock for as long as the callback spins.
  std::thread interrupt([&] {
    tStatus2 local;
    (void)rig.dispatcher->dispatch(0x1, local);
  });
  while (!inside) std::this_thread::yield();
  std::atomic<bool> unbound{false};
  // Started only once the callback is known to be running, so the unbind meets a dispatch in
  // flight.
  std::thread unbinder([&] {
    tStatus2 local;
    rig.dispatcher->unbind(0, local);
    unbound = true;
  });
  // Gives a faulty unbind time to return. If the unbinder is slow to start, the check below still
  // passes, so load on the machine cannot make the test fail wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // An expectation and not an assertion: leaving the test here would destroy threads that are
  // still joinable and end the whole process.
  EXPECT_FALSE(unbound) << "unbind returned while the callback ran";
  // Must come before the joins, or the callback would spin for ever and the first join would never
  // return.
  release = true;
  interrupt.join();
  unbinder.join();
  EXPECT_TRUE(unbound);
  EXPECT_EQ(notifier->callbackA(), nullptr);
  EXPECT_EQ(notifier->callbackB(), nullptr);

  tStatus2 unknown;
  // The general block has sources 0 and 1 only, so id 7 is refused.
  rig.dispatcher->unbind(7, unknown);
  EXPECT_EQ(unknown.getCode(), -50150);
}

TEST(BlockDispatchers, UnbindReachesTheInTimerGroupAndClearsWithoutTheLockToo) {
  tBlockRig rig(tBlockKind::ai);
  std::vector<tCall> calls;
  tRecordingCallback a("A", calls), b("B", calls);
  tStatus2 status;
  tQTM3InterruptNotifier* notifier = rig.inTimer->notifier(9, status);
  notifier->setCallbacks(&a, &b);
  rig.bus->refuseLock = true;
  // Id 9 is bound through the in-timer group but unbound through the block's dispatcher, which has
  // to pass it on. With the lock refused, the call reports the failure and still clears both
  // callbacks, so no later dispatch can call them.
  rig.dispatcher->unbind(9, status);
  EXPECT_EQ(status.getCode(), -50004) << "the lock could not be had";
  EXPECT_EQ(notifier->callbackA(), nullptr) << "cleared all the same";
  EXPECT_EQ(notifier->callbackB(), nullptr);
}

// ---------------------------------------------------------------------------
// The top-level dispatcher

class tTopLevel : public testing::Test {
 protected:
  // Members are built in the order they are declared, not in the order written here. status has to
  // stand before endpoint, because building the map already reports into it.
  tTopLevel()
      : window(tQtmEndpointRegMap::kWindowSize),
        bus(window.base(), window.size(), 0x2200, nullptr),
        endpoint(buildMap<tQtmEndpointRegMap>(bus, &status)) {}

  // Stores one word of the interrupt block low byte first, two bytes per word: word 10 goes to
  // bytes 20 and 21.
  static void setWord(uint8_t* block, uint32_t index, uint16_t value) {
    block[2 * index] = static_cast<uint8_t>(value);
    block[2 * index + 1] = static_cast<uint8_t>(value >> 8);
  }

  nSim::tSimRegisterWindow window;
  tMemoryMappedRegisterBus bus;
  tStatus2 status;
  std::unique_ptr<tQtmEndpointRegMap> endpoint;
};

TEST_F(tTopLevel, StartsTheEndpointsInterruptPushAndStopsItAtDestruction) {
  // Drops whatever building the register map has logged, so that what follows is the dispatcher's
  // own traffic.
  window.clearLog();
  {
    tQTM3InterruptDispatcher dispatcher(endpoint.get(), status);
    EXPECT_EQ(status.getCode(), 0);
    // The order counts: 0x2208 is cleared first, then 1 is written to 0x2204 as the start, and a
    // read of 0x2200 follows.
    EXPECT_EQ(window.log(), (tLog{wr(0x2208, 4, 0), wr(0x2204, 4, 1), rd(0x2200, 4, 0)}));
    EXPECT_EQ(endpoint->reg2204.softCopy(), 0u) << "the start bit drops from the soft copy";
    window.clearLog();
  }
  // The destructor writes 2, the stop, to the same register and reads 0x2200 again. The soft copy
  // ends at zero here too, so neither bit is repeated by a later write.
  EXPECT_EQ(window.log(), (tLog{wr(0x2204, 4, 2), rd(0x2200, 4, 0)}));
  EXPECT_EQ(endpoint->reg2204.softCopy(), 0u);

  // The low byte of 0x2208 is cleared in whatever else the soft copy holds.
  endpoint->reg2208.set(0x12345678, &status);
  window.clearLog();
  {
    tQTM3InterruptDispatcher again(endpoint.get(), status);
    // Only the low byte goes: 0x12345678 becomes 0x12345600.
    EXPECT_EQ(window.log(), (tLog{wr(0x2208, 4, 0x12345600), wr(0x2204, 4, 1), rd(0x2200, 4, 0)}));
  }
  // Clean already: 0x2208 is not written again, the start is.
  window.clearLog();
  {
    tQTM3InterruptDispatcher third(endpoint.get(), status);
    EXPECT_EQ(window.log(), (tLog{wr(0x2204, 4, 1), rd(0x2200, 4, 0)}));
  }

  tStatus2 missing;
  window.clearLog();
  {
    tQTM3InterruptDispatcher none(nullptr, missing);
    // A null endpoint is reported as -50004. The destructor runs at the end of this scope and must
    // cope with having no endpoint to stop.
    EXPECT_EQ(missing.getCode(), -50004);
  }
  tStatus2 failedBefore;
  fail(failedBefore);
  { tQTM3InterruptDispatcher none(endpoint.get(), failedBefore); }
  EXPECT_EQ(window.log(), tLog{}) << "neither touches the endpoint";
}

TEST_F(tTopLevel, HandsEachNonZeroWordToItsBlockAndAnswersTheLastNonZeroResult) {
  tQTM3InterruptDispatcher dispatcher(endpoint.get(), status);
  tBlockRig ai(tBlockKind::ai), general(tBlockKind::general), counter(tBlockKind::counter);
  // The index is the word's position in the interrupt block: word 0 goes to AI, word 3 to the
  // counter and word 10, the last, to the general block.
  dispatcher.setBlockDispatcher(0, ai.dispatcher.get(), status);
  dispatcher.setBlockDispatcher(3, counter.dispatcher.get(), status);
  dispatcher.setBlockDispatcher(10, general.dispatcher.get(), status);
  ASSERT_EQ(status.getCode(), 0);

  struct tCase {
    const char* name;
    // Pairs of word index and value. Words not named stay zero.
    std::vector<std::pair<uint32_t, uint16_t>> words;
    uint32_t result;
    uint32_t aiAcquires, counterAcquires, generalAcquires;
  };
  // A zero word is not handed on, so its block does not even take its lock. A block's own
  // dispatcher, by contrast, locks whatever the word holds. Words 1, 8 and 9 are set but have no
  // dispatcher here; they are skipped without an error and the answer stays 0.
  const tCase cases[] = {
      {"words 0 and 10", {{0, 1u << 6}, {10, 1}}, 1, 1, 0, 1},
      {"every word zero", {}, 0, 0, 0, 0},
      {"words without a dispatcher", {{1, 0xFFFF}, {8, 0xFFFF}, {9, 1}}, 0, 0, 0, 0},
      {"word 3", {{3, 0x8}}, 1, 0, 1, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t block[64] = {};
    for (auto [index, value] : c.words) setWord(block, index, value);
    // The rigs live through all the cases and their acquire counts keep growing, so each case
    // compares the difference.
    uint32_t aiBefore = ai.bus->acquires(), counterBefore = counter.bus->acquires();
    uint32_t generalBefore = general.bus->acquires();
    tStatus2 local;
    EXPECT_EQ(dispatcher.dispatch(block, local), c.result);
    EXPECT_EQ(local.getCode(), 0);
    EXPECT_EQ(ai.bus->acquires() - aiBefore, c.aiAcquires);
    EXPECT_EQ(counter.bus->acquires() - counterBefore, c.counterAcquires);
    EXPECT_EQ(general.bus->acquires() - generalBefore, c.generalAcquires);
  }
  // The acknowledges of the first case, in word order.
  EXPECT_EQ(ai.takeWrites(), (tLog{wr(0x6C, 4, 1u << 31)}));
  EXPECT_EQ(general.takeWrites(), (tLog{wr(0x70, 4, 1u << 16)}));
  EXPECT_EQ(counter.takeWrites(), (tLog{wr(0x2C, 4, 1u << 19)}));

  tStatus2 outside;
  // Valid indices are 0 to 10, so 11 is the first one refused.
  dispatcher.setBlockDispatcher(11, ai.dispatcher.get(), outside);
  EXPECT_EQ(outside.getCode(), -50003);
  EXPECT_EQ(dispatcher.blockDispatcher(11), nullptr);
}

TEST_F(tTopLevel, ABlockThatFailsDoesNotKeepTheLaterBlocksFromTheirEvents) {
  tQTM3InterruptDispatcher dispatcher(endpoint.get(), status);
  tBlockRig ai(tBlockKind::ai), general(tBlockKind::general);
  dispatcher.setBlockDispatcher(0, ai.dispatcher.get(), status);
  dispatcher.setBlockDispatcher(10, general.dispatcher.get(), status);
  std::vector<tCall> calls;
  tRecordingCallback watchdog("watchdog", calls);
  general.dispatcher->notifier(0, status)->setCallbackB(&watchdog);
  // Makes word 0's block fail, the one that is dispatched before the general block.
  ai.bus->refuseLock = true;

  uint8_t block[64] = {};
  setWord(block, 0, 1u << 6);
  setWord(block, 10, 1);
  tStatus2 local;
  // A block dispatcher does nothing on a failed status. For the general block to run after the AI
  // block's failure, it must not be handed that failure, although the caller still gets to see it.
  EXPECT_EQ(dispatcher.dispatch(block, local), 1u) << "the general block's answer";
  EXPECT_EQ(local.getCode(), -50004) << "the AI block's failure reaches the caller";
  EXPECT_EQ(namesOf(calls), (std::vector<std::string>{"watchdog"}));
  EXPECT_EQ(general.takeWrites(), (tLog{wr(0x70, 4, 1u << 16)}));

  tStatus2 failedBefore;
  fail(failedBefore);
  calls.clear();
  // A status that failed before the call is a different matter: no block is dispatched at all, and
  // the general block's callback stays silent.
  EXPECT_EQ(dispatcher.dispatch(block, failedBefore), 0u);
  EXPECT_TRUE(calls.empty());
}

// The device writes the words little-endian.
TEST_F(tTopLevel, ReadsEachWordLittleEndian) {
  tQTM3InterruptDispatcher dispatcher(endpoint.get(), status);
  tBlockRig general(tBlockKind::general);
  dispatcher.setBlockDispatcher(10, general.dispatcher.get(), status);
  std::vector<tCall> calls;
  tRecordingCallback one("one", calls);
  general.dispatcher->notifier(1, status)->setCallbackA(&one);
  uint8_t block[64] = {};
  block[20] = 0x02;  // word 10, low byte: source 1
  block[21] = 0x01;  // high byte: bit 8, no source
  tStatus2 local;
  // Read low byte first the word is 0x0102, bits 1 and 8, which runs source 1. With the bytes
  // swapped it would be 0x0201, bits 0 and 9, and the callback on source 1 would not be called.
  EXPECT_EQ(dispatcher.dispatch(block, local), 1u);
  EXPECT_EQ(namesOf(calls), (std::vector<std::string>{"one"}));
}

}  // namespace
}  // namespace nInterruptTest
