// The multi-reserver and multi-linker with memory failing: the lists, their
// growth, and every status their members and their undo steps report.
// Whichever allocation fails, alone or with every one after it, the members
// are stepped exactly as without the failure (or, when the list could not
// grow, the list says so and steps nothing forward), the caller's status
// holds the right code (its details when they could be had), and nothing
// stays allocated.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness/faults.h"
#include "journalingMember.h"
#include "support/status.h"
#include "testkit/sweep.h"
#include "toolbox/tMultiReserver.h"

namespace {

using nPlatformHarness::tAllocationFaults;
using nTestSupport::tFailureMode;

using nToolboxTest::supervisorMap;
using nToolboxTest::tJournalingMember;

// The code, and the details when the status could get them: a status whose
// implementation object could not be had keeps its code without details,
// never with another code's.
void expectStatus(const tStatus2& status, int32_t code, const char* file) {
  EXPECT_EQ(status.getCode(), code);
  if (const iStatus2Implementation* impl = status.getImplementation()) {
    EXPECT_STREQ(impl->getComponent(), kModuleComponent);
    EXPECT_STREQ(impl->getFile(), file);
  }
}

// One pair of steps of a list: forward (with its undo) and teardown.
struct tStepPair {
  const char* forward;
  const char* undo;
  bool linker;
  void (*stepForward)(tMultiReserver&, tMultiLinker&, tStatus2&);
  void (*stepBackward)(tMultiReserver&, tMultiLinker&, tStatus2&);
};

const tStepPair kPairs[] = {
    {"reserve", "release", false, [](tMultiReserver& r, tMultiLinker&, tStatus2& s) { r.reserveAll(s); },
     [](tMultiReserver& r, tMultiLinker&, tStatus2& s) { r.releaseAll(s); }},
    {"link", "unlink", true, [](tMultiReserver&, tMultiLinker& l, tStatus2& s) { l.linkAll(supervisorMap(), s); },
     [](tMultiReserver&, tMultiLinker& l, tStatus2& s) { l.unlinkAll(s); }},
    {"linkResource", "unlinkResource", true,
     [](tMultiReserver&, tMultiLinker& l, tStatus2& s) { l.linkResourceAll(s); },
     [](tMultiReserver&, tMultiLinker& l, tStatus2& s) { l.unlinkResourceAll(s); }},
};

const char* const kNames[] = {"A", "B", "C", "D", "E"};

// One run: both lists made with the module's new, five members added to
// each, then a forward step in which C fails (A's undo fails too) and a
// teardown in which D and A fail.
void runLists(const tStepPair& pair) {
  tModulePtr<tMultiReserver> reserver(new tMultiReserver);
  tModulePtr<tMultiLinker> linker(new tMultiLinker);
  if (!reserver || !linker) {
    EXPECT_TRUE(tAllocationFaults::fired());
    return;
  }
  std::vector<std::string> journal;
  std::vector<std::unique_ptr<tJournalingMember>> members;
  tStatus2 added;
  for (const char* name : kNames) {
    members.push_back(std::make_unique<tJournalingMember>(name, journal));
    if (pair.linker) {
      linker->add(members.back().get(), added);
    } else {
      reserver->add(members.back().get(), added);
    }
  }
  tMemberList<iSingularReserver>& reserverList = *reserver;
  tMemberList<iSingularLinker>& linkerList = *linker;
  const size_t listed = pair.linker ? linkerList.size() : reserverList.size();
  members[2]->failOn(pair.forward, -89000);
  members[0]->failOn(pair.undo, -50004);
  members[3]->failOn(pair.undo, -50150);

  if (added.isFatal()) {
    // A growth failed: the list says so from then on, and a forward step
    // into that status does nothing.
    EXPECT_TRUE(tAllocationFaults::fired());
    expectStatus(added, kErrOutOfMemory, "tmultireserver");
    EXPECT_LT(listed, std::size(kNames));
    tStatus2 checked;
    if (pair.linker) {
      linkerList.checkMembers(checked);
    } else {
      reserverList.checkMembers(checked);
    }
    EXPECT_EQ(checked.getCode(), kErrOutOfMemory);
    pair.stepForward(*reserver, *linker, added);
    EXPECT_TRUE(journal.empty());
  } else {
    ASSERT_EQ(listed, std::size(kNames));
    tStatus2 forward;
    pair.stepForward(*reserver, *linker, forward);
    const std::string f = pair.forward;
    const std::string u = pair.undo;
    EXPECT_EQ(journal, (std::vector<std::string>{f + " A", f + " B", f + " C", u + " B", u + " A"}));
    // The undo steps' own errors never reach the caller.
    expectStatus(forward, -89000, "C");
    journal.clear();
  }

  // The teardown runs whatever the status holds, every member newest first;
  // the first error met wins.
  tStatus2 teardown;
  pair.stepBackward(*reserver, *linker, teardown);
  std::vector<std::string> expected;
  for (size_t i = listed; i-- > 0;) expected.push_back(std::string(pair.undo) + " " + kNames[i]);
  EXPECT_EQ(journal, expected);
  if (listed > 3) {
    expectStatus(teardown, -50150, "D");
  } else if (listed > 0) {
    expectStatus(teardown, -50004, "A");
  } else {
    EXPECT_EQ(teardown.getCode(), 0);
  }
}

TEST(MultiListSweep, EveryFailingAllocationLeavesTheStepsAndCodesIntact) {
  for (const tFailureMode mode : {tFailureMode::kOnlyTheNth, tFailureMode::kFromTheNthOn}) {
    for (const tStepPair& pair : kPairs) {
      SCOPED_TRACE(testing::Message() << pair.forward << (mode == tFailureMode::kFromTheNthOn ? ", sticky" : ""));
      nTestSupport::tSweepOptions options;
      options.mode = mode;
      const uint64_t runs =
          nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) { runLists(pair); }, options);
      // Two lists, four growths of one, and the statuses of the steps.
      EXPECT_GT(runs, 2u + 4u + 3u);
    }
  }
}

}  // namespace
