// Finding a device by its identifier, and the keep-alive ping with the
// kernel-status translation.
#include <gtest/gtest.h>

#include <cstring>

#include "harness/clock.h"
#include "harness/faults.h"
#include "hob/deviceTree.h"
#include "kernel/irp.h"
#include "support/deviceTree.h"
#include "support/statusCodes.h"
#include "testkit/sweep.h"

namespace {

using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tDeviceTreeStandIn;
using nPlatformHarness::tScriptedIrpTarget;
using nPlatformHarness::tVirtualClockScope;
using tMode = tScriptedIrpTarget::tMode;

constexpr uint8_t kWanted[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr uint8_t kOther[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

// Copied bytewise, because a byte array need not be aligned for a tGUID. The bytes are taken in
// memory order, just as they stand in the array.
tGUID guidOf(const uint8_t (&bytes)[16]) {
  tGUID guid;
  std::memcpy(&guid, bytes, sizeof guid);
  return guid;
}

TEST(FindNodeByIdentifier, SkipsNodesThatCannotBeTheOne) {
  tDeviceTreeStandIn tree;
  tree.addNode(1, fourCharacterCode("abcd")).setIdentifier(kWanted);  // not a device kind of ours
  tree.addNode(2, fourCharacterCode(" daq"));                         // no identifier
  tree.addNode(3, fourCharacterCode("acqx")).setIdentifier(kOther);
  // A block too short for the identifier, though its first bytes match.
  uint8_t shortBlock[20] = {};
  // The identifier starts 8 bytes into the block, so a complete one ends at byte 24. In 20 bytes
  // there is room for its first 12, and comparing without a length check would read past the end.
  std::memcpy(shortBlock + 8, kWanted, 12);
  tree.addNode(4, fourCharacterCode(" daq")).setBlock(kDevicePropertyIdentifier, shortBlock, sizeof shortBlock);
  // Nodes 5 and 6 both match. Getting 5 shows that the first match in tree order wins.
  tree.addNode(5, fourCharacterCode("user")).setIdentifier(kWanted);
  tree.addNode(6, fourCharacterCode(" daq")).setIdentifier(kWanted);

  tStatus2 status;
  iDevice* node = nullptr;
  nhobtree::findNodeByIdentifier(guidOf(kWanted), node, status);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getId(), 5u);
  EXPECT_EQ(status.getCode(), 0) << "what went wrong on skipped nodes stays with them";

  // A non-null marker that is never dereferenced. It makes sure that the search writes its result
  // rather than leaving the caller's value.
  node = reinterpret_cast<iDevice*>(1);
  nhobtree::findNodeByIdentifier(guidOf(kOther), node, status);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getId(), 3u);
}

TEST(FindNodeByIdentifier, NoMatchWarnsOnlyIntoACleanStatus) {
  tDeviceTreeStandIn tree;
  tree.addNode(1, fourCharacterCode(" daq")).setIdentifier(kOther);
  iDevice* node = reinterpret_cast<iDevice*>(1);

  tStatus2 clean;
  nhobtree::findNodeByIdentifier(guidOf(kWanted), node, clean);
  EXPECT_EQ(node, nullptr);
  // Positive codes are warnings and negative ones errors, so a missing device alone does not make
  // the status fail.
  EXPECT_EQ(clean.getCode(), 50002);
  EXPECT_STREQ(clean.getImplementation()->getFile(), "qzp/nhobtree");
  EXPECT_EQ(clean.getImplementation()->getLine(), 214u);

  // A warning that is already there is kept, not replaced by the one for a missing node.
  tStatus2 warned(52012);
  nhobtree::findNodeByIdentifier(guidOf(kWanted), node, warned);
  EXPECT_EQ(warned.getCode(), 52012);

  tStatus2 failed(-1);
  node = reinterpret_cast<iDevice*>(1);
  // kOther is in the tree, so a null result here comes from the error held on entry and not from a
  // search without a match. The output is still cleared, which spares the caller a stale pointer.
  nhobtree::findNodeByIdentifier(guidOf(kOther), node, failed);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(failed.getCode(), -1);
}

TEST(FindNodeByIdentifier, AllocationFailuresOnlyLoseTheNode) {
  tDeviceTreeStandIn tree;
  tree.addNode(1, fourCharacterCode(" daq")).setIdentifier(kOther);
  tree.addNode(2, fourCharacterCode(" daq")).setIdentifier(kWanted);
  nTestSupport::sweepAllocationFailures([](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    iDevice* node = nullptr;
    nhobtree::findNodeByIdentifier(guidOf(kWanted), node, status);
    // An injected failure may hit something the wanted node does not depend on, and then the node
    // is still found with a clean status. If it is lost, the outcome is either the no-match
    // warning or the allocation error, never a wrong node.
    if (!tAllocationFaults::fired() || node != nullptr) {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->getId(), 2u);
      EXPECT_EQ(status.getCode(), 0);
    } else {
      EXPECT_TRUE(status.getCode() == 50002 || status.getCode() == -50352) << status.getCode();
    }
  });
}

// The node count is the platform's answer and sizes the node list: a tree at
// the cap is searched to its last node, one node more is refused before
// anything is allocated.
TEST(FindNodeByIdentifier, ATreeAboveTheCapIsRefusedBeforeAnyAllocation) {
  tDeviceTreeStandIn tree;
  // The filler nodes have a kind the search skips. Together with the match added next the tree
  // holds exactly kMaximumTreeNodes nodes, and the match is the last one.
  for (uint32_t id = 1; id < nhobtree::kMaximumTreeNodes; ++id) tree.addNode(id, fourCharacterCode("abcd"));
  tree.addNode(nhobtree::kMaximumTreeNodes, fourCharacterCode(" daq")).setIdentifier(kWanted);
  {
    tStatus2 status;
    iDevice* node = nullptr;
    nhobtree::findNodeByIdentifier(guidOf(kWanted), node, status);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getId(), nhobtree::kMaximumTreeNodes);
    EXPECT_EQ(status.getCode(), 0);
  }

  // Two nodes match now, so the null result below can only be the refusal.
  tree.addNode(nhobtree::kMaximumTreeNodes + 1, fourCharacterCode(" daq")).setIdentifier(kWanted);
  tStatus2 status;
  iDevice* node = reinterpret_cast<iDevice*>(1);
  // Only the module allocator is watched: the status record that carries the
  // refusal comes from its own pool.
  tAllocationFaults::failFrom(1, nPlatformHarness::kPlatformAllocatorTag);
  nhobtree::findNodeByIdentifier(guidOf(kWanted), node, status);
  // Read before the injection is disarmed, so the number covers the search alone.
  const uint64_t attempts = tAllocationFaults::attempts();
  tAllocationFaults::disarm();
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  ASSERT_NE(status.getImplementation(), nullptr);
  EXPECT_STREQ(status.getImplementation()->getFile(), "qzp/nhobtree");
  EXPECT_EQ(attempts, 0u) << "nothing may be allocated for a count that is refused";
}

TEST(TranslateStatus, FirstMatchOfTheTable) {
  struct tCase {
    uint32_t ntStatus;
    int32_t code;
  };
  // A status without an entry of its own becomes -50150, the same code that 0xC0000001 has in its
  // own right, so the code alone does not tell the two apart.
  const tCase cases[] = {
      {0, 0},
      {0x00000103, 0},
      {0x00000102, -50400},  // listed twice: the first entry wins
      {0xC0000001, -50150},
      {0xC000000D, -50000},
      {0xC0000120, -50405},
      {0xC000009D, -50401},
      {0xC0128090, -50800},
      {0xC0000207, -50806},
      {0x00000080, -50551},
      {0x000000C0, -50700},
      {0x00000101, -50700},
      {0xC0001234, -50150},  // not in the table
      {0x80000005, -50150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ntStatus);
    EXPECT_EQ(npingpong::translatedCode(static_cast<NTSTATUS>(c.ntStatus)), c.code);
    tStatus record;
    // The line is handed in by the caller and must come back in the record, so an error points at
    // the place that received the status. When the code is 0 the other fields are not looked at.
    npingpong::translateStatus(static_cast<NTSTATUS>(c.ntStatus), record, 77);
    EXPECT_EQ(record.code, c.code);
    if (c.code != 0) {
      EXPECT_STREQ(record.file, "qzp/npingpong");
      EXPECT_STREQ(record.component, "vqtesslk");
      EXPECT_EQ(record.line, 77u);
    }
  }
}

// Each ping test is also a leak test: the live allocations counted before the test must be reached
// again after it, including after timeouts and injected failures. The target is a member,
// constructed before SetUp and destroyed after TearDown, so its own storage does not disturb the
// count.
class Ping : public testing::Test {
 protected:
  void SetUp() override { before = tAllocationFaults::liveTotal(); }
  void TearDown() override { EXPECT_EQ(tAllocationFaults::liveTotal(), before) << "the ping left memory behind"; }

  // Starts with a fresh record each time, because a record that already holds an error keeps the
  // ping from being sent.
  tStatus ping() {
    tStatus record;
    npingpong::sendPing(target.device(), record);
    return record;
  }

  int64_t before = 0;
  tScriptedIrpTarget target;
};

TEST_F(Ping, TargetAnswers) {
  struct tCase {
    tMode mode;
    uint32_t answer;
    int32_t code;
    uint32_t line;
  };
  // The line tells which path reported the error: 162 when the target answered within the call,
  // 153 when the answer came after the request was pending. A success leaves it at 0.
  const tCase cases[] = {
      {tMode::completeAtOnce, 0, 0, 0},
      {tMode::completeAtOnce, 0xC000009D, -50401, 162},
      {tMode::pendThenComplete, 0, 0, 0},
      {tMode::pendThenComplete, 0xC0000120, -50405, 153},
      {tMode::pendThenComplete, 0xC0001234, -50150, 153},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.answer);
    target.script(c.mode, static_cast<NTSTATUS>(c.answer));
    tStatus record = ping();
    EXPECT_EQ(record.code, c.code);
    EXPECT_EQ(record.line, c.line);
    EXPECT_EQ(target.lastMajor(), IRP_MJ_INTERNAL_DEVICE_CONTROL);
    EXPECT_EQ(target.lastControlCode(), npingpong::kPingControlCode);
    EXPECT_EQ(target.lastArgument1(), nullptr);
  }
  EXPECT_EQ(target.received(), 5u);
}

TEST_F(Ping, PendingAnswerIsNotLostBehindAWarning) {
  target.script(tMode::pendThenComplete, static_cast<NTSTATUS>(0xC0000120u));
  tStatus record;
  // The record starts with a warning. Code that took any non-zero record as finished would drop
  // the error that arrives later.
  record.setCode(50002, "vqtesslk", "elsewhere", 1);
  npingpong::sendPing(target.device(), record);
  EXPECT_EQ(record.code, -50405);
}

TEST_F(Ping, TargetThatNeverAnswersTimesOut) {
  tVirtualClockScope clock;
  for (tMode mode : {tMode::pendAndHold, tMode::pendAndHoldCancelable}) {
    target.script(mode);
    uint64_t start = nPlatformHarness::tClock::nowNanoseconds();
    tStatus record = ping();
    EXPECT_EQ(record.code, -50400);
    EXPECT_EQ(record.line, 149u);
    // The timeout counts units of 100 ns, hence the factor. It is widened to 64 bits first so that
    // the product cannot wrap.
    EXPECT_GE(nPlatformHarness::tClock::nowNanoseconds() - start, uint64_t{npingpong::kPingTimeout} * 100);
    if (mode == tMode::pendAndHold) {
      // The answer that comes late finds nobody waiting and frees the request.
      EXPECT_TRUE(target.holding());
      // After the timeout the target still owns the request, so sendPing may neither free it nor
      // keep anything it needs on its own stack. Without this late completion TearDown would count
      // the request as leaked.
      EXPECT_TRUE(target.completeHeld(kStatusSuccess));
    } else {
      EXPECT_FALSE(target.holding()) << "the cancel gave the request back";
    }
  }
}

TEST_F(Ping, NothingIsSentOnAnErrorOrWithoutTarget) {
  tStatus failed;
  failed.setCode(-1, "vqtesslk", "x", 1);
  npingpong::sendPing(target.device(), failed);
  EXPECT_EQ(failed.code, -1);
  EXPECT_EQ(target.received(), 0u);

  tStatus record;
  // The missing target is caught before any request is built and reported in the record, which
  // must be clean for that.
  npingpong::sendPing(nullptr, record);
  EXPECT_EQ(record.code, -50004);
}

TEST_F(Ping, AllocationFailureIsReported) {
  target.script(tMode::completeAtOnce);
  nTestSupport::sweepAllocationFailures([this](const nTestSupport::tSweepRun&) {
    tStatus record = ping();
    if (tAllocationFaults::fired()) {
      // Whichever allocation fails, the code and line are the same, and TearDown confirms that
      // what had been allocated before the failure was given back.
      EXPECT_EQ(record.code, -50352);
      EXPECT_EQ(record.line, 123u);
    } else {
      EXPECT_EQ(record.code, 0);
    }
  });
}

}  // namespace
