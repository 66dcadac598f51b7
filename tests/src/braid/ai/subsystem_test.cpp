// The remote AI bundle as a board's bring-up builds it: which front end and
// FIFO a product gets, and what a failed step leaves.
#include <gtest/gtest.h>

#include "braid/ai/tBraidQTM3AISubsystem.h"
#include "braiddevice/simImmediateTap.h"
#include "braiddevice/simInputTiming.h"
#include "src/braid/ai/remoteAnalogRig.h"

namespace {

using namespace nVQTESSP100;
using nRemoteAnalogTest::tRig;

// Adds two simulated devices to the rig's board. As members of the derived struct they go before
// the base that holds the board they were given. The family is a reference to a five-character
// array, so a four-letter literal with its terminator fits and other lengths do not compile.
struct tSubsystemRig : tRig {
  explicit tSubsystemRig(const char (&family)[5]) : tRig(family) {}
  // The bundle comes back even when status holds an error, so a test can look at what a failed
  // construction left behind.
  std::unique_ptr<tBraidQTM3AISubsystem> build(tStatus2& status) {
    return std::unique_ptr<tBraidQTM3AISubsystem>(
        new tBraidQTM3AISubsystem(&caps, messages(), events(), pool, 64, 64, {}, nullptr, status));
  }
  nSim::tSimInputTimingDevice timing{board};
  nSim::tSimImmediateTap tap{board};
};

TEST(RemoteAISubsystem, TheFrontEndFollowsTheFamilyAndTheFIFOTheStudentDevice) {
  struct tCase {
    const char* name;
    const char family[5];
    bool student;
    const char* frontEnd;
    uint16_t fifoObject;
  };
  const tCase cases[] = {
      {"an Onyx board scans", "onyx", false, "scanning", 2},
      {"a Jasper board sends a table", "jspr", false, "jasper", 2},
      {"a Quartz board sends a table", "qrtz", false, "table", 2},
      // The student device's FIFO is handed index 0 and keeps to its own
      // object 2.
      {"the student device has its own FIFO", "qrtz", true, "table", 2},
  };
  const tStudentBlock studentBlock{};
  for (const tCase& c : cases) {
    tSubsystemRig rig(c.family);
    // A non-null student block in the capabilities is what selects the student device's FIFO. The
    // block is declared outside the loop so that it outlives the rigs that point to it.
    if (c.student) rig.caps.studentBlock = &studentBlock;
    tStatus2 status;
    std::unique_ptr<tBraidQTM3AISubsystem> ai = rig.build(status);
    ASSERT_EQ(status.getCode(), 0) << c.name;
    EXPECT_TRUE(ai->isComplete()) << c.name;
    tObject* frontEnd = ai->frontEnd();
    // The first cast that succeeds gives the name, so the order counts: an object that two of the
    // casts accept is named by the earlier one.
    const char* kind = objectCast<tBraidQTM3AIScanningFrontEndPrimitive>(frontEnd) != nullptr        ? "scanning"
                       : objectCast<tBraidJasperAINonScanningFrontEndPrimitive>(frontEnd) != nullptr ? "jasper"
                       : objectCast<tBraidQTM3AINonScanningFrontEndPrimitive>(frontEnd) != nullptr   ? "table"
                                                                                                     : "none";
    EXPECT_STREQ(kind, c.frontEnd) << c.name;
    EXPECT_EQ(ai->fifo()->objectId(), c.fifoObject) << c.name;
    // Compared with the flag rather than just required, so an ordinary board that got the student
    // FIFO fails here as well.
    EXPECT_EQ(objectCast<tEduLAB_BraidQTM3InputFIFOPrimitive>(static_cast<tObject*>(ai->fifo())) != nullptr,
              c.student)
        << c.name;
    EXPECT_EQ(ai->timingController()->objectId(), 2u) << c.name;
    ASSERT_NE(ai->notifier(), nullptr) << c.name;
    ASSERT_NE(ai->immediateTransfer(), nullptr) << c.name;
  }
}

TEST(RemoteAISubsystem, AFailedStepLeavesItAndEveryLaterMemberNull) {
  tSubsystemRig rig("qrtz");
  rig.board.script(nSim::tSimScript::boardStatus(1360, -225111).onMethod(8));  // the timing controller's bind
  tStatus2 status;
  // Front end and FIFO are built before method 8 of class 1360 goes out, so the scripted error
  // splits the members into two that stand and three that stay null.
  std::unique_ptr<tBraidQTM3AISubsystem> ai = rig.build(status);
  EXPECT_EQ(status.getCode(), -225111);
  EXPECT_NE(ai->frontEnd(), nullptr);
  EXPECT_NE(ai->fifo(), nullptr);
  EXPECT_EQ(ai->timingController(), nullptr);
  EXPECT_EQ(ai->notifier(), nullptr);
  EXPECT_EQ(ai->immediateTransfer(), nullptr);
  EXPECT_FALSE(ai->isComplete());
  // The bundle must go before the count, since its members hold reservers on the pool; 3 is the
  // pool with nothing taken.
  ai.reset();
  EXPECT_EQ(rig.pool->freeCount(), 3u) << "every reserver went with its member";
}

TEST(RemoteAISubsystem, AFrontEndThatCannotBeBuiltEndsTheConstruction) {
  tSubsystemRig rig("onyx");
  tStatus2 status;
  // Built directly because build() passes 64 for both sizes. Here the second is 3, one byte short
  // of a four-byte word, so the front end is refused before a request is sent.
  std::unique_ptr<tBraidQTM3AISubsystem> ai(
      new tBraidQTM3AISubsystem(&rig.caps, rig.messages(), rig.events(), rig.pool, 64, 3, {}, nullptr, status));
  EXPECT_EQ(status.getCode(), -50150) << "a request payload with no room for a word";
  EXPECT_EQ(ai->frontEnd(), nullptr);
  EXPECT_EQ(ai->fifo(), nullptr);
  EXPECT_EQ(rig.requestCount(), 0u);
}

}  // namespace
