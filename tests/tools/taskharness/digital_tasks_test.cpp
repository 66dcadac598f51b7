// The digital tasks end to end through the task harness on simulated
// boards, as the host's task scripts will run them: a static write on port
// 0 of a board with correlated digital I/O (commit with initial values,
// then the drive codes), a PFI read whose terminals are taken from routing
// and given back, and a change-detection read that sees an overflow and
// reports it once through code 256. Each is swept with every allocation of
// its set-up and teardown failing in turn: afterwards nothing is reserved,
// no terminal is taken and no line is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "digitalResources.h"
#include "harness/clock.h"
#include "moduleConfigurers.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "primitives/onyx/tOnyxProgPowerupPrimitive.h"
#include "primitives/qtm3/dio/tQTM3ImmedDigPrimitive.h"
#include "src/primitives/qtm3/cdio/cdioTestSupport.h"
#include "src/primitives/qtm3/dio/changeDetectSupport.h"
#include "supervisors/tQTM3ChangeDetectionSupervisor.h"
#include "taskHarness.h"
#include "testkit/moduleClasses.h"
#include "testkit/digitalFakes.h"
#include "testkit/sweep.h"
#include "toolbox/tSingularReserver.h"

namespace {

using nTaskHarness::tDigitalParts;
using nTaskHarness::tDigitalResources;
using nTaskHarness::tStep;
using nTaskHarness::tTaskHarness;

const std::vector<std::string> kClasses = {
    "nVQTESSL100::tQTM3CDIOImmedDigSettings",      "nVQTESSL100::tQTM3CDIOImmedDigSupervisor",
    "nVQTESSL100::tQTM3PFIDigSupervisor",          "nVQTESSL100::tQTM3ChangeDetectionSettings",
    "nVQTESSL100::tQTM3ProgIOChangeDetectionSupervisor",
};

std::string guidText(const tGUID& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X%08X%08X%08X", guid.words[0], guid.words[1], guid.words[2], guid.words[3]);
  return text;
}

// "verb a b c" as a step built in code.
tStep step(const std::string& line) {
  tStep s;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    const std::string word = line.substr(at, end - at);
    if (s.verb.empty()) {
      s.verb = word;
    } else {
      s.arguments.push_back(word);
    }
    at = end + 1;
  }
  return s;
}

std::vector<tStep> steps(std::initializer_list<std::string> lines) {
  std::vector<tStep> out;
  for (const std::string& line : lines) out.push_back(step(line));
  return out;
}

// The board's digital resources and a harness over them, made in that
// order (the pools outlive the harness).
struct tTask {
  // What parking reported is in `parked` (an allocation sweep fails it).
  explicit tTask(const tDigitalParts& parts) : resources(parts) {
    resources.parkIn(harness, parked);
    nTaskHarness::addModuleConfigurers(harness);
  }
  // True when the task came down whole: nothing reserved, no terminal
  // taken, no port-0 line held.
  std::string trail() const {
    std::string text;
    for (const auto& r : harness.results()) text += r.verb + "=" + std::to_string(r.code) + "@" + r.source + " ";
    return text;
  }
  bool leftNothing() {
    tStatus2 status;
    harness.teardown(status);
    return harness.pool().reservationCount() == 0 && harness.routing().takenCount() == 0 &&
           resources.port0Reserved() == 0;
  }
  tDigitalResources resources;
  tTaskHarness harness;
  tStatus2 parked;
};

// ---- Port 0 and the PFI lines of a board with correlated digital I/O

class DigitalTasks : public nCDIOTest::tCDIOBoard {
 protected:
  void SetUp() override {
    tCDIOBoard::SetUp();
    build();
    buildDIOAndWire();
    parts.device = bus().deviceGuid();
    parts.port0 = dio->getImmedDigPorts()[0];
    parts.pfi = dio->getPFIPort();
    parts.redirector = cdio->getCDIOImmedDigPort();
    board = guidText(parts.device);
    // The lines read back what port 0 drives on them (DO 0x04).
    window().onRead(nCDIOTest::diRegister(0x00), [](nSim::tSimRegisterWindow& w, uint32_t, uint32_t) -> uint64_t {
      return w.writtenValue(nCDIOTest::doRegister(0x04), 4);
    });
  }

  std::vector<tStep> writeSetUp() const {
    return steps({"settings w nVQTESSL100::tQTM3CDIOImmedDigSettings",
                  "set w board=" + board + " type=ImmedDigPrim index=0 lines=0xF lineMask=0xF kind=1"
                  " initialMask=0xF initialValues=0x5",
                  "supervisor dio nVQTESSL100::tQTM3CDIOImmedDigSupervisor w", "setup"});
  }
  std::vector<tStep> pfiSetUp() const {
    return steps({"settings p nVQTESSL100::tQTM3CDIOImmedDigSettings",
                  "set p board=" + board + " type=ImmedDigPrim index=1 lines=0x5 kind=0",
                  "supervisor pfi nVQTESSL100::tQTM3PFIDigSupervisor p", "setup"});
  }

  // The values written to one DO register since the log was cleared.
  std::vector<uint64_t> doWrites(uint32_t offset) {
    std::vector<uint64_t> values;
    for (const auto& access : window().writes())
      if (access.offset == nCDIOTest::doRegister(offset)) values.push_back(access.value);
    return values;
  }

  nTestKit::tModuleClasses classes{kClasses};
  tDigitalParts parts;
  std::string board;
};

TEST_F(DigitalTasks, StaticWriteOnPort0CommitsThenDrivesAgain) {
  tTask task(parts);
  tStatus2 status;
  ASSERT_TRUE(task.harness.run(writeSetUp(), status)) << task.harness.why();
  EXPECT_EQ(task.resources.port0Reserved(), 0xFu);
  EXPECT_EQ(task.harness.pool().reservationCount(), 2u) << "port-0 lines and the redirector";
  window().clearLog();
  ASSERT_TRUE(task.harness.run(steps({"control dio commit", "control dio 256 in=u32:0xC",
                                       "control dio 257 in=u32:0xC", "control dio 'dgrd' out=4",
                                       "expectOut u32:0x5"}),
                                status))
      << task.harness.why();
  EXPECT_EQ(doWrites(0x04), (std::vector<uint64_t>{0x5}));
  // The drive enables from the reset state, then the lines stopped and
  // driven again.
  EXPECT_EQ(doWrites(0x08), (std::vector<uint64_t>{0x0, 0xF, 0x3, 0xF}));
  ASSERT_TRUE(task.harness.run(steps({"teardown", "expectReserved 0"}), status)) << task.harness.why();
  EXPECT_EQ(task.resources.port0Reserved(), 0u);
}

TEST_F(DigitalTasks, PFIReadTakesItsTerminalsAndGivesThemBack) {
  tTask task(parts);
  tStatus2 status;
  ASSERT_TRUE(task.harness.run(pfiSetUp(), status)) << task.harness.why();
  EXPECT_TRUE(task.harness.routing().isTaken(parts.device, "PFI0"));
  EXPECT_TRUE(task.harness.routing().isTaken(parts.device, "PFI2"));
  EXPECT_EQ(task.harness.routing().takenCount(), 2u);
  ASSERT_TRUE(task.harness.run(steps({"control pfi commit", "control pfi 'dgrd' out=4", "expectOut u32:0"}), status))
      << task.harness.why();
  ASSERT_TRUE(task.harness.run(steps({"teardown", "expectReserved 0"}), status)) << task.harness.why();
  EXPECT_EQ(task.harness.routing().takenCount(), 0u);
}

TEST_F(DigitalTasks, APFITerminalARouteHoldsRefusesTheTask) {
  tTask task(parts);
  tStatus2 status;
  task.harness.routing().take(parts.device, "PFI2", status);
  std::vector<tStep> run = pfiSetUp();
  run.push_back(step("expect -200022"));
  ASSERT_TRUE(task.harness.run(run, status)) << task.harness.why();
  EXPECT_EQ(task.harness.pool().reservationCount(), 0u);
  EXPECT_EQ(task.harness.routing().takenCount(), 1u) << "the route's terminal only";
}

TEST_F(DigitalTasks, EveryFailedAllocationOfSetUpAndTeardownLeavesNothing) {
  for (const std::vector<tStep>& setUp : {writeSetUp(), pfiSetUp()}) {
    nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
      tTask task(parts);
      tStatus2 status;
      task.harness.run(setUp, status);
      EXPECT_TRUE(task.leftNothing()) << task.harness.why() << " reserved " << task.harness.pool().reservationCount()
                                      << " terminals " << task.harness.routing().takenCount() << " lines "
                                      << task.resources.port0Reserved() << " " << task.trail();
    });
  }
}

TEST_F(DigitalTasks, ThePowerupPrimitiveIsParkedForOneUserAtATime) {
  nVQTESSP100::tOnyxProgPowerupPrimitive powerup(nullptr, &caps);
  parts.powerup = &powerup;
  tTask task(parts);
  ASSERT_EQ(task.parked.getCode(), 0);
  const tGeneralIdentifier name(parts.device, nVQKAZ000::kProgPowerupPrimName, 0);
  tSingularReserver<nVQKAZ000::tProgPowerupResource> first, second;
  first.setIdentifier(&name);
  second.setIdentifier(&name);
  tStatus2 status;
  first.reserve(status);
  EXPECT_EQ(first.getResource(), &powerup);
  second.reserve(status);
  EXPECT_EQ(status.getCode(), kErrResourceBusy);
  first.release(status);
  EXPECT_EQ(task.harness.pool().reservationCount(), 0u);
}

// ---- Change detection on a board's DI block

class ChangeDetectionTask : public testing::Test {
 protected:
  void SetUp() override {
    tStatus2 status;
    change.reset(new nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive(board.inputs.get(), board.diDispatcher.get(),
                                                                      status));
    port0.reset(new nVQTESSP100::tQTM3ImmedDigPrimitive(board.inputs.get(), board.outputs.get(), nDioTest::kDevice,
                                                        status));
    ASSERT_EQ(status.getCode(), 0);
    parts.device = nDioTest::kDevice;
    parts.port0 = port0.get();
    parts.changeDetection = change.get();
  }
  std::vector<tStep> setUp() const {
    const std::string guid = guidText(nDioTest::kDevice);
    return steps({"settings in nVQTESSL100::tQTM3CDIOImmedDigSettings",
                  "set in board=" + guid + " type=ImmedDigPrim index=0 lines=0x3 lineMask=0x3 kind=0",
                  "supervisor port nVQTESSL100::tQTM3CDIOImmedDigSupervisor in",
                  "settings c nVQTESSL100::tQTM3ChangeDetectionSettings",
                  "supervisor cd nVQTESSL100::tQTM3ProgIOChangeDetectionSupervisor c",
                  "set c board=" + guid + " type=ChangeDetectionPrim index=0 waitMode=1 rising=0x3"
                  " sampleBytes=1 readable=@port",
                  "setup"});
  }

  nPlatformHarness::tVirtualClockScope virtualClock;
  nChangeTest::tAccessoryBoard board;
  tModulePtr<nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive> change;
  tModulePtr<nVQTESSP100::tQTM3ImmedDigPrimitive> port0;
  // A board without correlated output has no write redirector of its own;
  // the port-0 task here only reads, so a recording one stands in.
  nTestFakes::tCalls redirectorCalls;
  nTestFakes::tRecordingRedirector redirector{"redirector", redirectorCalls};
  nTestKit::tModuleClasses classes{kClasses};
  tDigitalParts parts;
};

TEST_F(ChangeDetectionTask, AnOverflowIsReportedOnceAndTheTaskSaysItIsDone) {
  parts.redirector = &redirector;
  tTask task(parts);
  tStatus2 status;
  ASSERT_TRUE(task.harness.run(setUp(), status)) << task.harness.why();
  EXPECT_EQ(task.harness.facade().actions().sources(1), 1);
  ASSERT_TRUE(task.harness.run(steps({"control cd commit", "control cd start"}), status)) << task.harness.why();
  board.changes.setLines(0x1, 0);
  board.changes.setLines(0x3, 0);
  auto* cd = objectCast<nVQTESSL100::tQTM3ProgIOChangeDetectionSupervisor>(
      static_cast<tObject*>(task.harness.findSupervisor("cd")));
  ASSERT_NE(cd, nullptr);
  uint8_t sample = 0;
  EXPECT_EQ(cd->getPrimitive()->read(1, 10, &sample, nullptr, nullptr, status), 1u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sample, 0x3u) << "sampled through the port-0 task";
  ASSERT_TRUE(task.harness.run(steps({"control cd 256 out=4", "expectOut u32:1", "control cd 256 out=4",
                                       "expectOut u32:0", "control cd stop", "control cd uncommit", "teardown",
                                       "expectReserved 0"}),
                                status))
      << task.harness.why();
  EXPECT_EQ(task.harness.facade().actions().isDoneEvents(), 1u);
  EXPECT_EQ(task.harness.facade().actions().sources(1), 0);
  EXPECT_EQ(board.changes.port0RisingMask(), 0u);
}

TEST_F(ChangeDetectionTask, EveryFailedAllocationOfSetUpAndTeardownLeavesNothing) {
  parts.redirector = &redirector;
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tTask task(parts);
    tStatus2 status;
    task.harness.run(setUp(), status);
    EXPECT_TRUE(task.leftNothing()) << task.harness.why() << " reserved " << task.harness.pool().reservationCount()
                                    << " lines " << task.resources.port0Reserved();
    EXPECT_EQ(task.harness.facade().actions().sources(1), 0);
  });
}

}  // namespace
