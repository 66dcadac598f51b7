// Reserving a supervisor's primitive from the framework's resource pool:
// the refusals (wrong leaf type, empty pool, busy, nothing there), what each
// leaves in the pool, and that a reservation is always given back under
// what it was made with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/supervisorFixture.h"

namespace nSupervisorTests {
namespace {

using tJournal = std::vector<std::string>;

const char* const kToReserve = "initialize fe\nlink fe\nreserve fe\n";

TEST_F(tTaskFixture, ALeafPoolOfAnotherTypeIsMinus89000AndTheReservationIsGivenBack) {
  tStatus2 status;
  harness.park(tGeneralIdentifier(kBoard, "FrontEnd", 1), strangerPool, status);
  ASSERT_TRUE(run(taskHead() + "set feSettings index=1\n" + kToReserve + "expect -89000\nexpectState fe 20\n"));
  EXPECT_EQ(frontEndSupervisor()->getPrimitive(), nullptr);
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
  EXPECT_FALSE(strangerPool.getStrategy().isReserved());
  EXPECT_EQ(journal, tJournal{});
}

TEST_F(tTaskFixture, ALeafPoolWithoutAResourceIsMinus1AndTheReservationIsGivenBack) {
  tStatus2 status;
  harness.park(tGeneralIdentifier(kBoard, "FrontEnd", 2), emptyPool, status);
  ASSERT_TRUE(run(taskHead() + "set feSettings index=2\n" + kToReserve + "expect -1\nexpectState fe 20\n"));
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
  EXPECT_FALSE(emptyPool.getStrategy().isReserved());
}

TEST_F(tTaskFixture, NothingParkedUnderTheIdentifierIsMinus88700) {
  ASSERT_TRUE(run(taskHead() + "set feSettings index=3\n" + kToReserve + "expect -88700\nexpectState fe 20\n"));
  ASSERT_TRUE(run(std::string("set feSettings board=55555555666666667777777788888888 index=0\ndeploy fe\n") +
                  "reserve fe\nexpect -88700\n"));
}

TEST_F(tTaskFixture, ASecondOwnerIsRefusedAsBusyUntilTheFirstLetsGo) {
  ASSERT_TRUE(run(taskHead() +
                  "settings fe2Settings nVQTESTS::tTestSettings\n"
                  "supervisor fe2 nVQTESTS::tFrontEndSupervisor fe2Settings\n"
                  "set fe2Settings board=" +
                  kBoardText +
                  " type=FrontEnd index=0 configuration=3\n"
                  "initialize fe\ninitialize fe2\nlink fe\nlink fe2\nreserve fe\nreserve fe2\nexpect -50103\n"
                  "expectState fe2 20\nexpectReserved 1\n"
                  "release fe\nreserve fe2\nexpectState fe2 30\nexpectReserved 1\n"));
  EXPECT_EQ(frontEndSupervisor("fe2")->getPrimitive(), &frontEnd);
  EXPECT_EQ(frontEndSupervisor("fe")->getPrimitive(), nullptr);
}

// The reservation is given back under the identifier it was made with, even
// after a deploy that names another resource; the next reservation uses the
// new one.
TEST_F(tTaskFixture, ReleaseAfterADeployGivesBackWhatWasReserved) {
  tStatus2 status;
  harness.park(tGeneralIdentifier(kBoard, "FrontEnd", 1), sparePool, status);
  ASSERT_TRUE(run(taskHead() + kToReserve + "set feSettings index=1\ndeploy fe\n"));
  EXPECT_EQ(frontEndSupervisor()->getPrimitive(), &frontEnd);
  ASSERT_TRUE(run("release fe\nexpectReserved 0\n"));
  EXPECT_FALSE(frontEndPool.getStrategy().isReserved());
  EXPECT_FALSE(sparePool.getStrategy().isReserved());
  ASSERT_TRUE(run("reserve fe\nexpectReserved 1\n"));
  EXPECT_EQ(frontEndSupervisor()->getPrimitive(), &spare);
  EXPECT_TRUE(sparePool.getStrategy().isReserved());
}

TEST_F(tTaskFixture, ASecondReserveWhileHoldingIsRefusedAndKeepsTheFirst) {
  ASSERT_TRUE(run(taskHead() + kToReserve + "reserve fe\nexpect -50150\nexpectReserved 1\nexpectState fe 30\n"));
  EXPECT_EQ(frontEndSupervisor()->getPrimitive(), &frontEnd);
  EXPECT_TRUE(frontEndPool.getStrategy().isReserved());
}

// A supervisor that goes while it still holds its primitive gives it back:
// the resource must not stay busy for every later task.
TEST_F(tTaskFixture, ASupervisorDeletedWhileReservedGivesItsPrimitiveBack) {
  int32_t code = 0;
  tClass* record = tClass::forName(kFrontEndClass, code);
  ASSERT_NE(record, nullptr);
  tObject* object = record->newInstance(code);
  auto* supervisor = objectCast<iPrimitiveSupervisor>(object);
  ASSERT_NE(supervisor, nullptr);
  tTestSettings settings;
  settings.identifier = tGeneralIdentifier(kBoard, "FrontEnd", 0);
  tStatus2 status;
  supervisor->initialize(settings, &harness.facade(), status);
  supervisor->link(harness.supervisorMap(), status);
  supervisor->reserveResource(status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(harness.pool().reservationCount(), 1u);
  record->deleteInstance(object, code);
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
  EXPECT_FALSE(frontEndPool.getStrategy().isReserved());
}

// The release is made for the facade the reservation was made for, even
// when the reserver has been handed another one since.
TEST_F(tTaskFixture, TheReserverReleasesForTheFacadeItReservedFor) {
  nTaskHarness::tTaskFacade other;
  tGeneralIdentifier id(kBoard, "FrontEnd", 0);
  tSingularReserver<tFrontEndPool> reserver;
  reserver.setFacade(&harness.facade());
  reserver.setIdentifier(&id);
  tStatus2 status;
  reserver.reserve(status);
  ASSERT_EQ(reserver.getResource(), &frontEnd);
  EXPECT_EQ(harness.pool().reservationCount(&harness.facade()), 1u);
  reserver.setFacade(&other);
  id.setIndex(5);
  reserver.release(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
  EXPECT_FALSE(frontEndPool.getStrategy().isReserved());
}

TEST_F(tTaskFixture, AReserverWithoutAnIdentifierIsMinus50004) {
  tSingularReserver<tFrontEndPool> reserver;
  tStatus2 status;
  reserver.reserve(status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
}

// A chain: the pool is found by the general identifier at its head, its
// strategy reads the line mask after it.
class LineReservation : public tTaskFixture {
 protected:
  LineReservation() {
    tStatus2 status;
    harness.park(tGeneralIdentifier(kBoard, "Lines", 0), linePool, status);
    EXPECT_EQ(status.getCode(), 0);
  }
  std::string lineSupervisor(const std::string& name, uint32_t mask) {
    return "settings " + name + "Settings nVQTESTS::tTestSettings\nsupervisor " + name + " nVQTESTS::tLineSupervisor " +
           name + "Settings\nset " + name + "Settings board=" + kBoardText +
           " type=Lines index=0 configuration=" + std::to_string(mask) + "\ninitialize " + name + "\nlink " + name +
           "\n";
  }
};

TEST_F(LineReservation, DisjointMasksShareThePoolAndAnOverlapIsBusy) {
  ASSERT_TRUE(run(lineSupervisor("a", 0x3) + lineSupervisor("b", 0xC) + lineSupervisor("c", 0x6) +
                  "reserve a\nreserve b\nreserve c\nexpect -50103\nexpectReserved 2\n"));
  EXPECT_EQ(linePool.getStrategy().getReservedMask(), 0xFu);
}

TEST_F(LineReservation, TheLinesReservedAreTheLinesReleasedEvenAfterADeployChangesTheMask) {
  ASSERT_TRUE(run(lineSupervisor("a", 0x3) + lineSupervisor("b", 0xC) +
                  "reserve a\nreserve b\nset aSettings configuration=240\ndeploy a\nrelease a\nexpectReserved 1\n"));
  EXPECT_EQ(linePool.getStrategy().getReservedMask(), 0xCu);
}

TEST_F(LineReservation, AnEmptyMaskIsMinus50005) {
  ASSERT_TRUE(run(lineSupervisor("a", 0) + "reserve a\nexpect -50005\nexpectReserved 0\n"));
}

TEST_F(LineReservation, ASupervisorWithoutASelectorIsRefusedByTheStrategy) {
  // The front-end supervisor names the line pool but chains nothing after
  // the identifier.
  ASSERT_TRUE(run(taskHead() + "set feSettings type=Lines\n" + kToReserve + "expect -89000\nexpectReserved 0\n"));
}

}  // namespace
}  // namespace nSupervisorTests
