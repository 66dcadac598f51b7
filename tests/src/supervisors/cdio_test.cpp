// The CDIO immediate digital supervisors: the commit of each line kind, the
// drive and stop-driving codes, the reservation of port 0 by lines (with
// the board's codes for a refusal) and of the write redirector, and the
// release that gives back both whatever one of them answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/supervisors/digitalSupervisorTestSupport.h"
#include "supervisors/tAOImmedTransferSettings.h"
#include "supervisors/tCDIOImmedDigSupervisor.h"
#include "supervisors/tQTM3PFIDigSupervisor.h"
#include "support/status.h"

namespace nDigitalSupervisorTests {
namespace {

using nVQTESSL100::tCDIOImmedDigSupervisor;
using nVQTESSL100::tQTM3CDIOImmedDigSupervisor;

// Adds the supervisor under test to the digital task fixture. As a member of the deriving class it
// is destroyed before the inherited harness, port and redirector it was given, so a test that ends
// with a reservation still held leaves no supervisor pointing at dead objects.
class QTM3CDIO : public tDigitalTask {
 protected:
  // Runs the two steps that must precede a commit on one status, so the caller sees the first
  // failure of either. Fill in the settings beforehand: kind, width and lane are already used
  // while reserving, when the port's correlated format is set.
  void reserve(tQTM3CDIOImmedDigSupervisor& sup, tStatus2& status) {
    sup.initialize(settings, &harness.facade(), status);
    sup.reserveResource(status);
  }
  tQTM3CDIOImmedDigSupervisor sup;
};

// One commit: the settings and what port and redirector are told.
struct tCommitCase {
  const char* name;
  uint32_t kind;
  // Nonzero makes the commit leave port and redirector alone; the supervisor still counts as
  // committed.
  uint32_t setupDisabled;
  // Only the plain supervisor's cases depend on this: 0 there means that no levels are read and no
  // initial values written.
  uint32_t initialLines;
  // Compared as a whole, so both the order and the absence of further calls matter.
  tCalls calls;
};

// Takes WithParamInterface rather than TestWithParam because the fixture is already a
// testing::Test, and a second such base would make the test ambiguous.
class QTM3Commit : public QTM3CDIO, public testing::WithParamInterface<tCommitCase> {};

// Lines 0x0F, initial-value mask 0x13 (line 4 is not the task's) and
// values 0x01; the initial-state lines are not consulted here.
TEST_P(QTM3Commit, TellsPortAndRedirector) {
  const tCommitCase& c = GetParam();
  lines(0x0F);
  settings.lineKind = c.kind;
  settings.lineSetupDisabled = c.setupDisabled;
  settings.initialStateLines = c.initialLines;
  // Only bits inside the task's lines may be written: 0x13 & 0x0F = 0x03, and the values under
  // that mask are 0x01, which gives the "writeLines 0x3 0x1" of the output cases.
  settings.initialValueMask = 0x13;
  settings.initialValues = 0x01;
  tStatus2 status;
  reserve(sup, status);
  // Empties the record of what the reservation logged, such as the attach, so that the comparison
  // below sees the commit alone.
  take();
  sup.control(1, nullptr, nullptr, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(take(), c.calls);
  EXPECT_EQ(sup.getProgress(), nVQHUV110::tImmedDigSup::kProgressCommitted);
}

// For outputs the initial value is written before setLineKind turns the lines to kind 1 or 7, so
// they do not start out driving a stale level. Kind 1 writes through the port, kind 7 through the
// redirector, both after the port's resync. Input kinds 0 and 6 write nothing. The names become
// test-name suffixes and must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Kinds, QTM3Commit,
    testing::Values(
        tCommitCase{"Input", 0, 0, 0x0F, {"redirector.setLineKind 0xF 0"}},
        tCommitCase{"Output",
                    1,
                    0,
                    0,
                    {"redirector.setLineKind 0x0 0", "port.resyncOutputValue", "port.writeLines 0x3 0x1",
                     "redirector.setLineKind 0xF 1"}},
        tCommitCase{"CorrelatedInput", 6, 0, 0x0F, {"redirector.setLineKind 0xF 6"}},
        tCommitCase{"CorrelatedOutput",
                    7,
                    0,
                    0x0F,
                    {"redirector.setLineKind 0x0 0", "port.resyncOutputValue", "redirector.writeLines 0x3 0x1",
                     "redirector.setLineKind 0xF 7"}},
        tCommitCase{"SetUpDisabledInput", 0, 1, 0x0F, {}}, tCommitCase{"SetUpDisabledOutput", 1, 1, 0x0F, {}},
        tCommitCase{"SetUpDisabledCorrelatedOutput", 7, 1, 0x0F, {}}),
    [](const testing::TestParamInfo<tCommitCase>& info) { return std::string(info.param.name); });

// The plain supervisor reserves port 0 as a whole; with initial-state
// lines it reads the present levels (0x0C) and puts the initial values in
// (mask 0x03, values 0x01): 0x0D.
class CDIOCommit : public testing::TestWithParam<tCommitCase> {};

// The merge keeps the present level wherever the mask is clear: (0x0C & ~0x03) | (0x01 & 0x03) =
// 0x0D, written over all four lines as "0xF 0xD". The objects are declared in order of dependence,
// the call list first and the supervisor last, so each is destroyed before what it uses.
TEST_P(CDIOCommit, PutsTheInitialValuesIntoThePresentLevels) {
  const tCommitCase& c = GetParam();
  tCalls calls;
  tRecordingPort port{"port", calls};
  tRecordingRedirector redirector{"redirector", calls};
  nVQHUV110::tImmedDigResource portPool{&port};
  nVQTESSL100::tWriteRedirectorLeafPool redirectorPool{&redirector};
  nTaskHarness::tTaskHarness harness;
  tStatus2 status;
  harness.park(tGeneralIdentifier(kBoard, nVQHUV100::kImmedDigPrimName, 0), portPool, status);
  harness.park(tGeneralIdentifier(kBoard, nVQTESSL100::kWriteRedirectorTypeName, 0), redirectorPool, status);
  nVQTESSL100::tQTM3CDIOImmedDigSettings settings;
  settings.identifier() = tGeneralIdentifier(kBoard, nVQHUV100::kImmedDigPrimName, 0);
  settings.lines = 0x0F;
  settings.lineKind = c.kind;
  settings.lineSetupDisabled = c.setupDisabled;
  settings.initialStateLines = c.initialLines;
  settings.initialValueMask = 0x03;
  settings.initialValues = 0x01;
  port.levels = 0x0C;
  tCDIOImmedDigSupervisor sup;
  sup.initialize(settings, &harness.facade(), status);
  sup.reserveResource(status);
  // The reservation has to join the two, since kind 7 writes its initial values through the
  // redirector and not through the port.
  EXPECT_EQ(redirector.attached, &port);
  calls.clear();
  sup.control(1, nullptr, nullptr, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(calls, c.calls);
  EXPECT_EQ(sup.getProgress(), nVQHUV110::tImmedDigSup::kProgressCommitted);
  sup.releaseResource(status);
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
}

// Unlike the other supervisor, this one does not resync the port, and without initial-state lines
// it skips the write altogether, even though the mask and values are set. With them, the read must
// come before the write because the written value is built from it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CDIOCommit,
    testing::Values(
        tCommitCase{"OutputWithInitialStates",
                    1,
                    0,
                    0x0F,
                    {"redirector.setLineKind 0x0 0", "port.readLines 0xF", "port.writeLines 0xF 0xD",
                     "redirector.setLineKind 0xF 1"}},
        tCommitCase{
            "OutputWithoutInitialStates", 1, 0, 0, {"redirector.setLineKind 0x0 0", "redirector.setLineKind 0xF 1"}},
        tCommitCase{"CorrelatedOutputWithInitialStates",
                    7,
                    0,
                    0x0F,
                    {"redirector.setLineKind 0x0 0", "port.readLines 0xF", "redirector.writeLines 0xF 0xD",
                     "redirector.setLineKind 0xF 7"}},
        tCommitCase{"Input", 0, 0, 0x0F, {"redirector.setLineKind 0xF 0"}},
        tCommitCase{"CorrelatedInput", 6, 0, 0x0F, {"redirector.setLineKind 0xF 6"}},
        tCommitCase{"SetUpDisabled", 1, 1, 0x0F, {}}),
    [](const testing::TestParamInfo<tCommitCase>& info) { return std::string(info.param.name); });

// Initialize alone leaves the supervisor without a redirector. The commit must then fail before it
// moves the progress on, so a caller can't take an unreserved task for a committed one.
TEST_F(QTM3CDIO, CommitWithoutTheRedirectorIsRefused) {
  lines(0x0F);
  settings.lineKind = 1;
  tStatus2 status;
  sup.initialize(settings, &harness.facade(), status);
  sup.control(1, nullptr, nullptr, status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  EXPECT_EQ(sup.getProgress(), nVQHUV110::tImmedDigSup::kProgressIdle);
}

TEST_F(QTM3CDIO, DrivesAndStopsDrivingOnlyTheTasksLines) {
  lines(0x10);
  settings.lineKind = 1;
  tStatus2 status;
  reserve(sup, status);
  take();
  tControlParameterBlock set, shortBlock;
  // The four bytes are the little-endian value 0x30. The length is passed explicitly because the
  // literal contains zero bytes. Bit 5 is not the task's, so 0x30 & 0x10 = 0x10 is what reaches
  // the redirector.
  ASSERT_TRUE(set.assign(reinterpret_cast<const uint8_t*>("\x30\x00\x00\x00"), 4));
  ASSERT_TRUE(shortBlock.resize(2));
  // Stopping sets the lines to kind 0 and driving puts them back to the task's own kind, 1.
  // getDrivenLines follows along: 0, then 0x10.
  sup.control(tCDIOImmedDigSupervisor::kStopDrivingCode, &set, nullptr, status);
  EXPECT_EQ(sup.getDrivenLines(), 0u);
  sup.control(tCDIOImmedDigSupervisor::kDriveCode, &set, nullptr, status);
  EXPECT_EQ(sup.getDrivenLines(), 0x10u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(take(), (tCalls{"redirector.setLineKind 0x10 0", "redirector.setLineKind 0x10 1"}));

  struct tRefusal {
    uint32_t code;
    iControlParameterBlock* block;
    int32_t expected;
  };
  // A block of two bytes is too short for a 32-bit mask and gets a different code from a block
  // that is absent. Each case has its own status, since an error left from the first would spoil
  // the second.
  for (const tRefusal& r : {tRefusal{256, &shortBlock, kErrNotAllowed}, tRefusal{257, nullptr, kErrMissingObject}}) {
    tStatus2 refused;
    sup.control(r.code, r.block, nullptr, refused);
    EXPECT_EQ(refused.getCode(), r.expected) << r.code;
  }
  EXPECT_EQ(sup.getDrivenLines(), 0x10u);
  EXPECT_TRUE(take().empty());
}

TEST_F(QTM3CDIO, ReservesPortLinesAndTheRedirectorOnce) {
  lines(0x0C);
  settings.lineKind = 7;
  // Width, lane and line kind are handed to the port in that order while reserving, hence
  // "setCorrelatedFormat 2 1 7", and only after the redirector has been attached.
  settings.correlatedWidth = 2;
  settings.correlatedLane = 1;
  tStatus2 status;
  reserve(sup, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(take(), (tCalls{"redirector.attachPrimitive", "port.setCorrelatedFormat 2 1 7"}));
  EXPECT_EQ(resources.port0Reserved(), 0x0Cu);
  EXPECT_EQ(harness.pool().reservationCount(&harness.facade()), 2u);
  EXPECT_EQ(sup.getQTM3Primitive(), &port);
  EXPECT_EQ(sup.getStaticIdentifier().getPort(), 0u);
  // A fresh status is needed to show that the refusal comes from the supervisor itself, which
  // already holds its resources. The first reservation must survive it, so that the single release
  // below still frees everything.
  tStatus2 again;
  sup.reserveResource(again);
  EXPECT_EQ(again.getCode(), kErrNotAllowed);
  EXPECT_EQ(harness.pool().reservationCount(), 2u) << "a second reservation changes nothing";
  sup.releaseResource(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
  EXPECT_EQ(resources.port0Reserved(), 0u);
}

TEST_F(QTM3CDIO, LinesHeldElsewhereAreTheBoardsCodeAndStayHeld) {
  tStatus2 status;
  nVQTESSL100::tQTM3DigLineReserver lineReserver(kBoard);
  lineReserver.reserve(0x0F, status);
  ASSERT_EQ(status.getCode(), 0);
  lines(0x03);
  reserve(sup, status);
  EXPECT_EQ(status.getCode(), kErrDigitalLinesReserved);
  EXPECT_EQ(reportItem(status, 1), kBoardText);
  EXPECT_EQ(sup.getWriteRedirector(), nullptr);
  EXPECT_EQ(harness.pool().reservationCount(&harness.facade()), 0u);
  EXPECT_EQ(resources.port0Reserved(), 0x0Fu) << "the other holder's lines";
  EXPECT_TRUE(take().empty());
  // The task's status still carries the refusal, so the holder releases under its own. Reaching 0
  // afterwards shows that the refused task left no lines behind.
  tStatus2 release;
  lineReserver.release(0x0F, release);
  EXPECT_EQ(release.getCode(), 0);
  EXPECT_EQ(resources.port0Reserved(), 0u);
}

// A port-0 pool whose strategy reports a conflict in its own records.
class tConflictingPortPool final : public nVQKAZ000::tSharedImmedDigResource {
 public:
  using tSharedImmedDigResource::tSharedImmedDigResource;

 protected:
  iReservationStrategy& strategy() override { return _conflict; }

 private:
  struct tConflict final : iReservationStrategy {
    uint32_t reserve(iResourceIdentifier*, tStatus2& status) override {
      // Deliberately not the code the test expects: the supervisor has to translate a refusal by
      // the strategy into kErrDigitalReservationConflict, and one passed on unchanged would fail
      // the test.
      setStatus(status, kErrLeafWithoutResource, "test", 1);
      return 0;
    }
    void release(iResourceIdentifier*, tStatus2&) override {}
  } _conflict;
};

// Both refusals have to leave the redirector unreserved and unattached and the port unformatted,
// which the zero count and the empty call list check. Both port pools are built in each round, but
// only the chosen one is parked.
TEST(QTM3CDIOReservation, ThePoolsRefusalsBecomeTheBoardsCodes) {
  struct tCase {
    const char* what;
    bool conflicting;
    bool withPort;
    int32_t code;
  };
  for (const tCase& c : {tCase{"records conflict", true, true, kErrDigitalReservationConflict},
                         tCase{"no port in the leaf", false, false, kErrImmedDigPortMissing}}) {
    tCalls calls;
    tRecordingPort port{"port", calls};
    tRecordingRedirector redirector{"redirector", calls};
    tConflictingPortPool conflicting{&port};
    nVQKAZ000::tSharedImmedDigResource plain{c.withPort ? &port : nullptr};
    nVQTESSL100::tWriteRedirectorLeafPool redirectorPool{&redirector};
    nTaskHarness::tTaskHarness harness;
    tStatus2 status;
    harness.park(tGeneralIdentifier(kBoard, nVQHUV100::kImmedDigPrimName, 0),
                 c.conflicting ? static_cast<iLeafResourcePool&>(conflicting) : plain, status);
    harness.park(tGeneralIdentifier(kBoard, nVQTESSL100::kWriteRedirectorTypeName, 0), redirectorPool, status);
    nVQTESSL100::tQTM3CDIOImmedDigSettings settings;
    settings.identifier() = tGeneralIdentifier(kBoard, nVQHUV100::kImmedDigPrimName, 0);
    settings.lines = settings.lineMask = 0x01;
    tQTM3CDIOImmedDigSupervisor sup;
    sup.initialize(settings, &harness.facade(), status);
    sup.reserveResource(status);
    EXPECT_EQ(status.getCode(), c.code) << c.what;
    EXPECT_EQ(harness.pool().reservationCount(), 0u) << c.what;
    EXPECT_TRUE(calls.empty()) << c.what;
  }
}

TEST_F(QTM3CDIO, ReleaseGivesBackThePortWhenTheRedirectorCannotGoBack) {
  lines(0x01);
  tStatus2 status;
  reserve(sup, status);
  ASSERT_EQ(status.getCode(), 0);
  // With its resource gone from the pool, giving the redirector back must fail with
  // kErrNoSuchResource. That error may not cut the release short: the port lines would stay taken,
  // and the supervisor would keep pointers to things it no longer holds.
  harness.pool().removeResource(tGeneralIdentifier(kBoard, nVQTESSL100::kWriteRedirectorTypeName, 0), status);
  sup.releaseResource(status);
  EXPECT_EQ(status.getCode(), kErrNoSuchResource);
  EXPECT_EQ(resources.port0Reserved(), 0u);
  EXPECT_EQ(sup.getWriteRedirector(), nullptr);
  EXPECT_EQ(sup.getImmedDigPrimPtr(), nullptr);
}

TEST_F(QTM3CDIO, DeployTakesOnlyItsOwnSettingsAndReformatsAReservedPort) {
  lines(0x01);
  settings.lineKind = 6;
  tStatus2 status;
  reserve(sup, status);
  take();
  // Changed after the reservation, so only the deploy can bring them to the port. The line kind
  // stays 6, which gives "4 0 6".
  settings.correlatedWidth = 4;
  settings.correlatedLane = 0;
  sup.deploy(settings, status);
  EXPECT_EQ(take(), (tCalls{"port.setCorrelatedFormat 4 0 6"}));
  // Settings of another class are refused under a separate status, which leaves the first one free
  // of errors for the release.
  nVQTESSL100::tAOImmedTransferSettings other;
  tStatus2 wrong;
  sup.deploy(other, wrong);
  EXPECT_EQ(wrong.getCode(), kErrWrongClass);
  sup.releaseResource(status);
}

}  // namespace
}  // namespace nDigitalSupervisorTests
