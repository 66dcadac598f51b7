/*
 * Runs the multi-reserver and the multi-linker over members that write their calls into a shared
 * journal, then compares that journal and the resulting status with what is expected. One table of
 * steps drives both lists: steps with an undo are tested as forward steps, those without as
 * teardown. A forward step stops at the first failing member and undoes the ones before it, while
 * a teardown step visits all members in reverse and keeps the first error. The remaining tests
 * cover empty lists, growth by doubling and a growth that fails.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness/faults.h"
#include "journalingMember.h"
#include "support/status.h"
#include "testkit/statusProbes.h"
#include "toolbox/tMultiReserver.h"

namespace {

using nPlatformHarness::tAllocationFaults;
using nTestStatus::lineOf;

using nToolboxTest::supervisorMap;
using nToolboxTest::tJournalingMember;

struct tStep {
  const char* name;
  const char* undo;  // null for a teardown step
  // Takes both lists so that reserver and linker steps fit one signature; each table entry uses
  // one list and ignores the other.
  void (*run)(tMultiReserver&, tMultiLinker&, tStatus2&);
};

const tStep kSteps[] = {
    {"reserve", "release", [](tMultiReserver& r, tMultiLinker&, tStatus2& s) { r.reserveAll(s); }},
    {"link", "unlink", [](tMultiReserver&, tMultiLinker& l, tStatus2& s) { l.linkAll(supervisorMap(), s); }},
    {"linkResource", "unlinkResource", [](tMultiReserver&, tMultiLinker& l, tStatus2& s) { l.linkResourceAll(s); }},
    {"release", nullptr, [](tMultiReserver& r, tMultiLinker&, tStatus2& s) { r.releaseAll(s); }},
    {"unlinkResource", nullptr, [](tMultiReserver&, tMultiLinker& l, tStatus2& s) { l.unlinkResourceAll(s); }},
    {"unlink", nullptr, [](tMultiReserver&, tMultiLinker& l, tStatus2& s) { l.unlinkAll(s); }},
};

// The lists are given plain pointers to members that the fixture owns, and the members hold a
// reference to the journal. The declaration order matters: destruction runs backwards, so the
// lists go first, then the members, then the journal. Holding the members by unique_ptr keeps
// their addresses fixed while the vector grows.
struct MultiLists : testing::Test {
  std::vector<std::string> journal;
  std::vector<std::unique_ptr<tJournalingMember>> members;
  tMultiReserver reserver;
  tMultiLinker linker;

  // Members A, B, C in that order, in both lists.
  void SetUp() override {
    for (const char* name : {"A", "B", "C"}) {
      members.push_back(std::make_unique<tJournalingMember>(name, journal));
      tStatus2 status;
      reserver.add(members.back().get(), status);
      linker.add(members.back().get(), status);
      ASSERT_EQ(status.getCode(), 0);
    }
  }
  // Maps 'A', 'B', 'C' to indexes 0, 1, 2; there is no range check, so other letters must not be
  // passed.
  tJournalingMember& member(char name) { return *members[static_cast<size_t>(name - 'A')]; }
  // Builds lines without the " (holding an error)" mark, so a comparison with the journal also
  // fails if a member was called with a status already in error.
  std::vector<std::string> expect(std::initializer_list<std::pair<const char*, char>> calls) {
    std::vector<std::string> lines;
    for (auto [op, name] : calls) lines.push_back(std::string(op) + " " + name);
    return lines;
  }
};

TEST_F(MultiLists, ForwardStepsRunInOrderAndUndoTheDoneOnesNewestFirst) {
  for (const tStep& step : kSteps) {
    if (step.undo == nullptr) continue;
    SCOPED_TRACE(step.name);
    tStatus2 status;
    journal.clear();
    step.run(reserver, linker, status);
    EXPECT_EQ(journal, expect({{step.name, 'A'}, {step.name, 'B'}, {step.name, 'C'}}));
    EXPECT_EQ(status.getCode(), 0);

    // C fails: B and A are undone, newest first, with statuses of their own
    // whose errors (A's undo fails too) never reach the caller.
    member('C').failOn(step.name, -89000);
    // Codes set with failOn stay on the member for the rest of the test. They do not disturb later
    // rounds, because each round's step and undo have operation names of their own.
    member('A').failOn(step.undo, -50004);
    journal.clear();
    step.run(reserver, linker, status);
    EXPECT_EQ(journal, expect({{step.name, 'A'}, {step.name, 'B'}, {step.name, 'C'}, {step.undo, 'B'}, {step.undo, 'A'}}));
    EXPECT_EQ(status.getCode(), -89000);
    EXPECT_STREQ(status.getImplementation()->getFile(), "C");

    // The first member fails: nothing to undo; the others are never asked.
    member('A').failOn(step.name, -50150);
    // A fresh status is needed here: the first one still holds -89000, and a forward step does
    // nothing on an error status.
    tStatus2 second;
    journal.clear();
    step.run(reserver, linker, second);
    EXPECT_EQ(journal, expect({{step.name, 'A'}}));
    EXPECT_EQ(second.getCode(), -50150);
  }
  // supervisorMap() returns the same static object on each call, so equal addresses show that
  // linkAll passed on the very map it was given.
  EXPECT_EQ(member('A').mapSeen(), &supervisorMap());
}

TEST_F(MultiLists, ForwardStepsDoNothingOnAnErrorStatus) {
  for (const tStep& step : kSteps) {
    if (step.undo == nullptr) continue;
    tStatus2 status(-1);
    step.run(reserver, linker, status);
  }
  EXPECT_TRUE(journal.empty());
}

// The way down always runs every member, newest first, even when the caller
// already holds an error: a failed task must still give its resources back.
TEST_F(MultiLists, TeardownStepsReachEveryMemberAndGatherTheirFailures) {
  struct tCase {
    const char* label;
    int32_t held;               // the caller's code on entry
    int32_t codeA, codeB, codeC;  // what each member reports
    int32_t expected;
    // Tells whose code was kept: a journaling member reports its own name as the file, and the
    // test reports "caller" for the code held on entry.
    const char* expectedFile;
  };
  // Negative codes are errors and positive ones warnings. An error replaces a warning but not an
  // earlier error: in "warning then error" C leaves 50002 and A, reached last, turns it into
  // -50004.
  const tCase cases[] = {
      {"all succeed", 0, 0, 0, 0, 0, ""},
      // C runs first, so of two errors C's wins.
      {"two errors", 0, -50004, 0, -50150, -50150, "C"},
      {"warning then error", 0, -50004, 0, 50002, -50004, "A"},
      {"only a warning", 0, 0, 50002, 0, 50002, "B"},
      {"caller already failed", -1, -50004, 0, 0, -1, "caller"},
      {"caller warned, member fails", 7, 0, -50004, 0, -50004, "B"},
  };
  for (const tStep& step : kSteps) {
    if (step.undo != nullptr) continue;
    for (const tCase& c : cases) {
      SCOPED_TRACE(testing::Message() << step.name << ": " << c.label);
      // Each case sets all three codes, zeros included, because failOn overwrites and a code from
      // the previous case would otherwise remain.
      member('A').failOn(step.name, c.codeA);
      member('B').failOn(step.name, c.codeB);
      member('C').failOn(step.name, c.codeC);
      tStatus2 status;
      if (c.held != 0) setStatus(status, c.held, "caller", 1);
      journal.clear();
      step.run(reserver, linker, status);
      // The lines carry no error mark even when the caller came in with -1 or C has just failed,
      // so each member must be handed a status that is not in error.
      EXPECT_EQ(journal, expect({{step.name, 'C'}, {step.name, 'B'}, {step.name, 'A'}}));
      EXPECT_EQ(status.getCode(), c.expected);
      if (c.expected != 0) {
        EXPECT_STREQ(status.getImplementation()->getFile(), c.expectedFile);
      }
    }
  }
}

TEST(MultiReserver, EmptyListsDoNothing) {
  tMultiReserver reserver;
  tMultiLinker linker;
  for (const tStep& step : kSteps) {
    tStatus2 status;
    step.run(reserver, linker, status);
    EXPECT_EQ(status.getCode(), 0) << step.name;
  }
  tStatus2 status;
  reserver.checkMembers(status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(MultiReserver, GrowsByDoublingAndStaysFailedAfterAFailedGrowth) {
  std::vector<std::string> journal;
  tJournalingMember a("A", journal), b("B", journal);
  tMultiReserver reserver;
  tStatus2 status;
  tAllocationFaults::disarm();
  for (int i = 0; i < 5; ++i) reserver.add(&a, status);
  // The first, second, third and fifth adds each need a larger block; the fourth fits into
  // capacity 4. The same member is added five times and counted five times, so duplicates are not
  // merged.
  EXPECT_EQ(tAllocationFaults::attempts(), 4u);  // capacities 1, 2, 4, 8
  EXPECT_EQ(reserver.size(), 5u);

  tMultiLinker linker;
  // Only the first allocation with this tag fails, which is the linker's first growth, so the list
  // stays at size 0.
  tAllocationFaults::failNth(1, nPlatformHarness::kPlatformAllocatorTag);
  linker.add(&a, status);
  tAllocationFaults::disarm();
  EXPECT_EQ(status.getCode(), -50352);
  EXPECT_STREQ(status.getImplementation()->getFile(), "tmultireserver");
  EXPECT_EQ(lineOf(status), 89u);
  EXPECT_EQ(linker.size(), 0u);

  // Memory is back, but the list has lost a member for good.
  tStatus2 later;
  linker.add(&b, later);
  EXPECT_EQ(later.getCode(), -50352);
  tStatus2 check;
  linker.checkMembers(check);
  EXPECT_EQ(check.getCode(), -50352);
  // The same line as in the failed add, though this status is new: checkMembers reports the
  // failure the list remembers.
  EXPECT_EQ(lineOf(check), 89u);

  // An error status adds nothing.
  tMultiReserver untouched;
  tStatus2 failed(-1);
  untouched.add(&a, failed);
  EXPECT_EQ(untouched.size(), 0u);
}

}  // namespace
