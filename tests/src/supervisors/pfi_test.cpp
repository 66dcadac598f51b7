// The PFI terminal reservers and the PFI digital supervisor: terminals are
// taken in rising line order and all given back after a refusal, a release
// goes on past a refusal, the port-0 line reserver names lines without a
// task, and the supervisor gives back exactly the terminals it took.
#include <gtest/gtest.h>

#include <cstdint>

#include "src/supervisors/digitalSupervisorTestSupport.h"
#include "supervisors/tQTM3PFIDigSupervisor.h"
#include "support/status.h"

namespace nDigitalSupervisorTests {
namespace {

using nVQTESSL100::tQTM3DigLineReserver;
using nVQTESSL100::tQTM3PFIDigReserver;
using nVQTESSL100::tQTM3PFIDigSupervisor;

class PFI : public tDigitalTask {
 protected:
  // The base SetUp runs first; the index set after it points the settings at the PFI port.
  void SetUp() override {
    tDigitalTask::SetUp();
    settings.identifier().setIndex(nTaskHarness::kPFIPortIndex);
  }
  tPoolOfRoutingPools& routing() { return harness.routing(); }
  // With no table a line's number is its terminal's number: bit 2 is PFI2.
  tQTM3PFIDigReserver reserver{kBoard, nullptr, 16};
};

TEST_F(PFI, ARefusedTerminalGivesBackTheOnesTakenAndIsNamed) {
  tStatus2 status;
  routing().take(kBoard, "PFI2", status);
  reserver.reserve(0x0005, status);
  EXPECT_EQ(status.getCode(), kErrPFITerminalReserved);
  EXPECT_EQ(reportItem(status, 1), kBoardText);
  EXPECT_EQ(reportItem(status, 2), "PFI2");
  EXPECT_FALSE(routing().isTaken(kBoard, "PFI0"));
  EXPECT_EQ(routing().takenCount(), 1u);
}

TEST_F(PFI, OnlyTheSixteenLinesCountAndATableRenamesThem) {
  tStatus2 status;
  // Bit 16 is the first past the sixteen lines and is ignored without an error: the same status is
  // still 0 when it is checked after the mapped reserve.
  reserver.reserve(0x10000, status);
  EXPECT_EQ(routing().takenCount(), 0u);
  const uint32_t table[16] = {5, 6, 7};
  tQTM3PFIDigReserver mapped(kBoard, table, 16);
  // Bit 1 looks up table[1], which is 6, so PFI6 is taken and not PFI1.
  mapped.reserve(0x0002, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(routing().isTaken(kBoard, "PFI6"));
  mapped.release(0x0002, status);
  EXPECT_EQ(routing().takenCount(), 0u);
}

TEST_F(PFI, ReleaseGoesOnPastARefusal) {
  tStatus2 status;
  routing().take(kBoard, "PFI1", status);
  reserver.release(0x0003, status);
  EXPECT_EQ(status.getCode(), nVQTOV210::kRoutingTerminalNotTaken);
  EXPECT_FALSE(routing().isTaken(kBoard, "PFI1"));
}

TEST_F(PFI, TheLineReserverNamesPort0LinesWithoutATask) {
  tQTM3DigLineReserver lines(kBoard);
  tStatus2 status;
  lines.reserve(0x17, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(resources.port0Pool().getStrategy().getReservedMask(nullptr), 0x17u);
  EXPECT_EQ(harness.pool().reservationCount(nullptr), 1u);
  lines.release(0x17, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(resources.port0Reserved(), 0u);
}

struct tTerminalCase {
  const char* name;
  uint32_t kind;
  uint32_t setupDisabled;
  uint32_t taken;
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PFITerminals : public PFI, public testing::WithParamInterface<tTerminalCase> {};

TEST_P(PFITerminals, TakesTheTasksTerminalsUnlessItOnlyReadsAsItIs) {
  const tTerminalCase& c = GetParam();
  // Bit 16 is outside the PFI lines, so the mask taken is 0x5 and two terminals are counted.
  settings.lines = 0x10005;
  settings.lineKind = c.kind;
  settings.lineSetupDisabled = c.setupDisabled;
  tQTM3PFIDigSupervisor sup;
  tStatus2 status;
  sup.initialize(settings, &harness.facade(), status);
  sup.reserveResource(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(sup.getImmedDigPrimPtr(), &pfi);
  EXPECT_EQ(sup.getTerminalsTaken(), c.taken);
  EXPECT_EQ(routing().takenCount(), c.taken == 0 ? 0u : 2u);
  // A deploy that changes kind and lines changes nothing of what is given
  // back.
  settings.lines = 0x00F0;
  settings.lineKind = c.kind == 0 ? 1 : 0;
  settings.lineSetupDisabled = 1;
  // A release worked out from the new settings would fail in each row: a row that began as a read
  // would give back PFI4 to PFI7, which were not taken, and one that began as a write would leave
  // PFI0 and PFI2 behind.
  sup.deploy(settings, status);
  sup.releaseResource(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(routing().takenCount(), 0u);
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PFITerminals,
                         testing::Values(tTerminalCase{"ReadAsItIs", 0, 1, 0}, tTerminalCase{"Read", 0, 0, 0x5},
                                         tTerminalCase{"Write", 1, 0, 0x5}, tTerminalCase{"WriteAsItIs", 1, 1, 0x5}),
                         [](const testing::TestParamInfo<tTerminalCase>& info) {
                           // GoogleTest makes this part of the test's name, so the names have to
                           // be unique and free of spaces.
                           return std::string(info.param.name);
                         });

TEST_F(PFI, ATakenTerminalGivesThePortBack) {
  tStatus2 status;
  routing().take(kBoard, "PFI2", status);
  settings.lines = 0x0005;
  settings.lineKind = 1;
  tQTM3PFIDigSupervisor sup;
  sup.initialize(settings, &harness.facade(), status);
  sup.reserveResource(status);
  EXPECT_EQ(status.getCode(), kErrPFITerminalReserved);
  EXPECT_EQ(sup.getImmedDigPrimPtr(), nullptr);
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
  EXPECT_EQ(routing().takenCount(), 1u) << "only the route's own terminal";
  // A fresh status, since the first still carries the refusal and would hide the release's own
  // result.
  tStatus2 release;
  sup.releaseResource(release);
  EXPECT_EQ(release.getCode(), 0);
  EXPECT_TRUE(routing().isTaken(kBoard, "PFI2")) << "the release frees nothing it did not take";
}

}  // namespace
}  // namespace nDigitalSupervisorTests
