// The shipped task scripts' set-up and teardown with memory failing: each
// script's own steps (its settings, supervisors, set-up, control codes and
// teardown) run over the board parts its `rig` steps name, here recording
// channels and controllers, an AI block's timing controller over the
// in-timer model, the simulated Garnet board, a bridge board's stream
// engine or a USB board's Braid timing controllers with recording bulk
// endpoints, once for every allocation failing alone and once from every
// allocation on. Whatever
// fails, the task either runs or stops with the allocator's code, and its
// teardown leaves nothing reserved, no stream source announced and nothing
// allocated. (The stream side's steps, the host's, are not run here, nor
// the single-point checks that wait for the stream side's samples.)
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aoSupervisorTestSupport.h"
#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "dmacoordination/transferCoordinator.h"
#include "harness/clock.h"
#include "harness/faults.h"
#include "moduleConfigurers.h"
#include "outputSupervisorTestSupport.h"
#include "src/braid/input/braidInTestSupport.h"
#include "src/braid/output/braidOutTestSupport.h"
#include "src/primitives/garnet/ao/garnetAoTestSupport.h"
#include "src/primitives/qtm3/input/aiSubTestSupport.h"
#include "streamEngineModel.h"
#include "supervisors/tInputHWTSPControllerSupervisor.h"
#include "supervisors/tInterchangeableResourcePool.h"
#include "stepScript.h"
#include "supervisors/tAOBankSupervisor.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "supervisors/tOutputHWTSPControllerSupervisor.h"
#include "supervisors/tOutputTimingControllerSupervisor.h"
#include "taskHarness.h"
#include "testkit/bulkTransferFakes.h"
#include "testkit/sweep.h"

namespace nScriptSweepTests {
namespace {

using nAOSupervisorTests::tJournalingChannel;
using nAOSupervisorTests::tModuleClasses;
using nPlatformHarness::tAllocationFaults;

const tGUID kRigBoard{{1, 2, 3, 4}};

std::string shipped(const std::string& name) {
  const std::string path = std::string(VQ_SOURCE_DIR) + "/tools/vqtess/tasks/" + name + ".task";
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "r")) {
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    std::fclose(file);
  }
  return text;
}

// The script's steps without the host's (and without an expectation of a
// host step's outcome), but for the host verbs in alsoKept; the rigs it
// names.
std::vector<nTaskHarness::tStep> harnessSteps(const std::string& name, std::vector<std::string>& rigs,
                                              const std::vector<std::string>& alsoKept = {}) {
  std::vector<nTaskHarness::tStep> all, kept;
  nTaskHarness::tScriptError error;
  EXPECT_EQ(nTaskHarness::parseTaskScript(shipped(name), all, error), 0) << error.message;
  const auto& own = nTaskHarness::tTaskHarness::ownVerbs();
  bool droppedLast = false;
  for (const nTaskHarness::tStep& step : all) {
    // The single-point checks (400, 401) wait for the stream side's next
    // sample, which the host's steps deliver: they go with those.
    const bool check = step.verb == "control" && step.arguments.size() > 1 &&
                       (step.arguments[1] == "400" || step.arguments[1] == "401");
    const bool harness = !check && (std::find(own.begin(), own.end(), step.verb) != own.end() ||
                                    std::find(alsoKept.begin(), alsoKept.end(), step.verb) != alsoKept.end());
    if (step.verb == "rig") rigs.push_back(step.arguments.at(0));
    if (!harness || (droppedLast && step.verb == "expect")) {
      droppedLast = true;
      continue;
    }
    droppedLast = false;
    kept.push_back(step);
  }
  return kept;
}

bool isAllocationFailure(int32_t code) { return code == kErrOutOfMemory || code == kErrSupportAllocationFailed; }

class ScriptSweep : public nGarnetAOTest::tGarnetBoard {
 protected:
  void SetUp() override {
    tGarnetBoard::SetUp();
    if (HasFatalFailure()) return;
    build(8, 4);
    path = std::make_unique<nAISubTest::tNotifiedRig>(pathStatus);
  }
  void TearDown() override {
    path.reset();
    tGarnetBoard::TearDown();
  }

  // Parks what the rig stands for.
  void park(const std::string& rig, nTaskHarness::tTaskHarness& h, tStatus2& status) {
    if (rig == "ao-dac") {
      h.park(tGeneralIdentifier(kRigBoard, "AO_DAC", 0), dac0, status);
      h.park(tGeneralIdentifier(kRigBoard, "AO_DAC", 1), dac1, status);
    } else if (rig == "ao-generation") {
      h.park(tGeneralIdentifier(kRigBoard, "AOTiming", 0), timingPool, status);
    } else if (rig == "ai-timing") {
      aiTimingPool.setResource(path->rig.controller.get());
      h.park(tGeneralIdentifier(kRigBoard, "AITimingController", 0), aiTimingPool, status);
    } else if (rig == "garnet") {
      for (uint32_t c = 0; c < 8; ++c) {
        garnetChannels[c].setResource(bundle->getDAC(c, status));
        h.park(tGeneralIdentifier(kRigBoard, "AO_DAC", c), garnetChannels[c], status);
      }
      for (uint32_t b = 0; b < 2; ++b) {
        banks[b].setResource(bundle->bank(b));
        h.park(tGeneralIdentifier(kRigBoard, "AOBank", b), banks[b], status);
      }
      hwtspPool.setResource(bundle->hwtspController());
      h.park(tGeneralIdentifier(kRigBoard, "OutputHWTSPControllerPrimitive", 0), hwtspPool, status);
    } else {
      ADD_FAILURE() << "no stand-in for rig " << rig;
    }
  }

  void runOnce(const std::vector<nTaskHarness::tStep>& steps, const std::vector<std::string>& rigs) {
    // The board sees the last run's slots stop before this one commits.
    nPlatformHarness::tClock::advance(nGarnetAOTest::kTick);
    {
      nTaskHarness::tTaskHarness h;
      nTaskHarness::addModuleConfigurers(h);
      tStatus2 parked;
      for (const std::string& rig : rigs) park(rig, h, parked);
      // Parking (the driver's part) may meet the failure too.
      if (failed(parked)) {
        EXPECT_TRUE(isAllocationFailure(parked.getCode())) << parked.getCode();
      }
      tStatus2 status;
      const bool ran = !failed(parked) && h.run(steps, status);
      if (failed(parked)) mergeStatus(status, parked);
      if (!ran) {
        EXPECT_TRUE(isAllocationFailure(status.getCode())) << status.getCode() << ": " << h.why();
        EXPECT_TRUE(tAllocationFaults::fired());
      }
      tStatus2 down;
      h.teardown(down);
      EXPECT_EQ(h.pool().reservationCount(), 0u);
      EXPECT_EQ(h.facade().actions().sources(1), 0);
    }
    // The single-point primitive keeps the last record it was given (its
    // channel list is memory): a record without one, so each run starts
    // from the same live counts.
    tStatus2 reset;
    bundle->hwtspController()->setSettings(nVQTESSP100::tOutputHWTSPSettingsData{}, reset);
    for (const auto* pool : {&dac0, &dac1}) EXPECT_FALSE(pool->getStrategy().isReserved());
    EXPECT_FALSE(slotEnabled(0)) << "no bank left committed";
  }

  tModuleClasses classes{{"nVQTESSL100::tAORefactorDACSettings", "nVQTESSL100::tAOImmedTransferSettings",
                          "nVQTESSL100::tAO_DACSupervisor", "nVQTESSL100::tAOImmedTransferSupervisor",
                          "nVQTESSL100::tAOImmedTransferPrimitiveFactory",
                          "nVQTESSL100::tGarnetAOImmedTransferPrimitiveFactory", "nVQTESSL100::tAOBankSettings",
                          "nVQTESSL100::tAOBankSupervisor", "nVQTESSL100::tOutputTimingControllerSettings",
                          "nVQTESSL100::tOutputTimingControllerSupervisor", "nVQTESSL100::tOutputFIFOTransferSettings",
                          "nVQTESSL100::tOutputFIFOTransferSupervisor", "nVQTESSL100::tOutputHWTSPControllerSettings",
                          "nVQTESSL100::tOutputHWTSPControllerSupervisor",
                          "nVQTESSL100::tInputTimingControllerSettings",
                          "nVQTESSL100::tInputTimingControllerSupervisor",
                          "nVQTESSL100::tInputImmediateTransferSettings",
                          "nVQTESSL100::tInputImmediateTransferSupervisor",
                          "nVQTESSL100::tInputImmediateTransferPrimitiveFactory"}};
  nOutputSupervisorTests::tJournal journal;
  tJournalingChannel c0{"ch0", journal};
  tJournalingChannel c1{"ch1", journal};
  nVQTESSL100::tAO_DACLeafPool dac0{&c0};
  nVQTESSL100::tAO_DACLeafPool dac1{&c1};
  nOutputSupervisorTests::tRecordingTimingController controller{journal};
  nVQTESSL100::tOutputTimingLeafPool timingPool{&controller};
  nVQTESSL100::tAO_DACLeafPool garnetChannels[8];
  nVQTESSL100::tAOBankLeafPool banks[2];
  nVQTESSL100::tOutputHWTSPLeafPool hwtspPool;
  tStatus2 pathStatus;
  std::unique_ptr<nAISubTest::tNotifiedRig> path;
  nVQTESSL100::tInputTimingLeafPool aiTimingPool;
};

TEST_F(ScriptSweep, EachShippedScriptSurvivesEveryFailedAllocation) {
  for (const char* name : {"ao-write", "ai-finite", "ao", "ao-waveform", "garnet-write", "ao-hwtsp"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> rigs;
    const std::vector<nTaskHarness::tStep> steps = harnessSteps(name, rigs);
    ASSERT_FALSE(steps.empty());
    const uint64_t runs =
        nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) { runOnce(steps, rigs); });
    EXPECT_GT(runs, 5u);
    const uint64_t sticky =
        nTestSupport::sweepStickyAllocationFailures([&](const nTestSupport::tSweepRun&) { runOnce(steps, rigs); });
    EXPECT_GT(sticky, 5u);
    if (HasFailure()) break;
  }
}

// ai-hwtsp over a bridge board whose stream engine delivers the records
// (the single-point input primitive is made for each run: its bus
// controller keeps its ring's list pages for reuse as long as it lives).
class InputScriptSweep : public nHWTSPTest::tBoardFixture {
 protected:
  void SetUp() override {
    tBoardFixture::SetUp();
    if (HasFatalFailure()) return;
    path = std::make_unique<nAISubTest::tNotifiedRig>(pathStatus);
    nSim::tStreamEngineModel::tOptions options;
    options.circuit = nHWTSPTest::kCircuit;
    options.slot = nHWTSPTest::kSlot;
    options.sampleBytes = 4;
    options.slotSize = 2;
    engine = std::make_unique<nSim::tStreamEngineModel>(model(), options);
  }
  void TearDown() override {
    engine.reset();
    path.reset();
    tBoardFixture::TearDown();
  }

  void runOnce(const std::vector<nTaskHarness::tStep>& steps) {
    {
      nTaskHarness::tTaskHarness h;
      nTaskHarness::addModuleConfigurers(h);
      tStatus2 status;
      auto* timing = path->rig.controller.get();
      input.reset(new nVQTESSP100::tQTM3InputHWTSPControllerPrimitive(&manager(), nHWTSPTest::kSlot, &circuit(),
                                                                      &channel(), 512, 8, timing, timing, &resolver,
                                                                      &bus().dmaAllocator(), status));
      if (!input && !failed(status)) setStatus(status, kErrOutOfMemory, "sweep", __LINE__);
      inputPool.setResource(input.get());
      h.park(tGeneralIdentifier(kRigBoard, "InputHWTSPControllerPrimitive", 0), inputPool, status);
      const bool ran = !failed(status) && h.run(steps, status);
      if (!ran) {
        EXPECT_TRUE(isAllocationFailure(status.getCode())) << status.getCode() << ": " << h.why();
        EXPECT_TRUE(tAllocationFaults::fired());
      }
      tStatus2 down;
      h.teardown(down);
      EXPECT_EQ(h.pool().reservationCount(), 0u);
      EXPECT_EQ(h.facade().actions().sources(1), 0);
    }
    inputPool.setResource(nullptr);
    input.reset();
    EXPECT_EQ(manager().enabledSlots(), 0u) << "no slot left running";
  }

  tModuleClasses classes{{"nVQTESSL100::tInputHWTSPControllerSettings",
                          "nVQTESSL100::tInputHWTSPControllerSupervisor"}};
  tStatus2 pathStatus;
  std::unique_ptr<nAISubTest::tNotifiedRig> path;
  std::unique_ptr<nSim::tStreamEngineModel> engine;
  tQTM3AI_HWTSPErrorResolver resolver;
  tModulePtr<nVQTESSP100::tQTM3InputHWTSPControllerPrimitive> input;
  nVQTESSL100::tInputHWTSPLeafPool inputPool;
};

TEST_F(InputScriptSweep, TheSinglePointInputScriptSurvivesEveryFailedAllocation) {
  std::vector<std::string> rigs;
  const std::vector<nTaskHarness::tStep> steps = harnessSteps("ai-hwtsp", rigs);
  ASSERT_EQ(rigs, std::vector<std::string>{"ai-hwtsp"});
  EXPECT_GT(nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) { runOnce(steps); }), 5u);
  EXPECT_GT(nTestSupport::sweepStickyAllocationFailures([&](const nTestSupport::tSweepRun&) { runOnce(steps); }), 5u);
}

// The bulk scripts over the USB board's Braid timing controllers on the
// simulated board, three recording endpoints (the first another task's)
// in an interchangeable pool, and the recording coordinator behind the
// coordinator supervisor class the host's bulk rigs register. The scripts'
// cues run as the rigs run them (source 9 from the device, the
// coordinator's data-moved report). Whatever fails, the coordinator is told
// at most once a run, and every endpoint opened or activated is closed or
// deactivated again.
tRecordingTransferCoordinator* gBulkCoordinator = nullptr;

class tSweepCoordinatorSupervisor final : public nBulkTest::tIdlePeer<iDMATransferCoordinatorSupervisor> {
 public:
  iTransferCoordinator* getTransferCoordinator(tStatus2& status) override {
    return status.isFatal() ? nullptr : gBulkCoordinator;
  }
  VQ_OBJECT_CASTS(tSweepCoordinatorSupervisor, iDMATransferCoordinatorSupervisor)
};

class BulkScriptSweep : public testing::Test {
 protected:
  void SetUp() override {
    tStatus2 status;
    inFifo = std::make_unique<nVQTESSP100::tBraidQTM3InputFIFOPrimitive>(in.transport, in.transport, in.pool, 2,
                                                                          &in.product, status);
    inController = std::make_unique<nVQTESSP100::tBraidQTM3InputTimingControllerPrimitive>(
        in.transport, in.transport, in.pool, inFifo.get(), 2, &in.pll, status);
    notifier = std::make_unique<nVQTESSP100::tInputHardwareEventNotifier>(inController.get(), &in.product);
    inController->bindDevice(&in.product, status);
    inController->attachEventNotifier(notifier.get(), status);
    ASSERT_EQ(status.getCode(), 0);
    inTiming.setResource(inController.get());
    outTiming.setResource(out.controller.get());
    for (auto& leaf : leaves) endpointPool.addMemberPool(&leaf, status);
    leaves[0].reserveResource(nullptr, nullptr, status);
    ASSERT_EQ(status.getCode(), 0);
  }
  void TearDown() override {
    gBulkCoordinator = nullptr;
    tStatus2 dropped;
    leaves[0].releaseResource(nullptr, nullptr, dropped);
    inTiming.setResource(nullptr);
    outTiming.setResource(nullptr);
  }

  void runOnce(const std::vector<nTaskHarness::tStep>& steps) {
    // A coordinator of its own each run.
    coordinator = std::make_unique<tRecordingTransferCoordinator>();
    gBulkCoordinator = coordinator.get();
    journal.clear();
    {
      nTaskHarness::tTaskHarness h;
      nTaskHarness::addModuleConfigurers(h);
      h.addStepKind("cue", [this](const nTaskHarness::tStep& step, std::vector<uint8_t>&, tStatus2&) {
        const std::string& what = step.arguments.at(0);
        if (what == "source9") in.device.fireTrigger(2);
        if (what == "dataMoved") coordinator->fireDataMovement();
      });
      tStatus2 status;
      h.park(tGeneralIdentifier(kRigBoard, "AITimingController", 0), inTiming, status);
      h.park(tGeneralIdentifier(kRigBoard, "AOTiming", 0), outTiming, status);
      h.park(tGeneralIdentifier(kRigBoard, "BraidEndpointManager", 0), endpointPool, status);
      const bool ran = !failed(status) && h.run(steps, status);
      // The code a stopped run ends with is not checked here: the Braid
      // request path reports a message it could not get as kErrMissingObject,
      // and a failure on the way can come back as a device code. What
      // matters is that the run comes down clean.
      if (!ran) {
        EXPECT_TRUE(failed(status)) << h.why();
      }
      tStatus2 down;
      h.teardown(down);
      EXPECT_EQ(h.pool().reservationCount(), 0u);
      EXPECT_EQ(h.facade().actions().sources(1), 0);
    }
    // The output controller keeps the last settings it was given (their
    // channel list is memory): settings without one, so each run starts
    // from the same live counts.
    tStatus2 reset;
    out.controller->setSettings(tOutputTimingSettingsData{}, reset);
    EXPECT_LE(coordinator->completions().size(), 1u);
    EXPECT_EQ(journal.count("open 2"), journal.count("close 2"));
    EXPECT_EQ(journal.count("activate 2"), journal.count("deactivate 2"));
    EXPECT_EQ(journal.count("open 1") + journal.count("open 3"), 0u) << "only the free endpoint is used";
  }

  nPlatformHarness::tVirtualClockScope clock;
  tModuleClasses classes{{"nVQTESSL100::tInputTimingControllerSettings",
                          "nVQTESSL100::tInputTimingControllerSupervisor", "nVQTESSL100::tInputDMATransferSettings",
                          "nVQTESSL100::tBraidInputBulkTransferSupervisor",
                          "nVQTESSL100::tOutputTimingControllerSettings",
                          "nVQTESSL100::tOutputTimingControllerSupervisor", "nVQTESSL100::tOutputDMATransferSettings",
                          "nVQTESSL100::tBraidOutputBulkTransferSupervisor"}};
  tClassImplementation coordinatorClass{nVQJEX100::tString("nVqtess::tRecordingCoordinatorSupervisor"),
                                        &createInstance<tSweepCoordinatorSupervisor>, &commonRelease,
                                        classTokenOf<tSweepCoordinatorSupervisor>()};
  nBraidInTest::tRig in;
  nBraidOutTest::tRig out;
  std::unique_ptr<nVQTESSP100::tBraidQTM3InputFIFOPrimitive> inFifo;
  std::unique_ptr<nVQTESSP100::tBraidQTM3InputTimingControllerPrimitive> inController;
  std::unique_ptr<nVQTESSP100::tInputHardwareEventNotifier> notifier;
  nVQTESSL100::tInputTimingLeafPool inTiming;
  nVQTESSL100::tOutputTimingLeafPool outTiming;
  nBulkTest::tJournal journal;
  nBulkTest::tRecordingEndpoint endpoints[3] = {{journal, 1}, {journal, 2}, {journal, 3}};
  nVQTESSP100::tBraidEndpointLeafPool leaves[3] = {nVQTESSP100::tBraidEndpointLeafPool(&endpoints[0]),
                                                   nVQTESSP100::tBraidEndpointLeafPool(&endpoints[1]),
                                                   nVQTESSP100::tBraidEndpointLeafPool(&endpoints[2])};
  nVQTESSL100::tInterchangeableResourcePool endpointPool;
  std::unique_ptr<tRecordingTransferCoordinator> coordinator;
};

TEST_F(BulkScriptSweep, EachBulkScriptSurvivesEveryFailedAllocation) {
  ASSERT_TRUE(coordinatorClass.isRegistered());
  for (const char* name : {"usb-bulk-in", "usb-bulk-out", "bulk"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> rigs;
    const std::vector<nTaskHarness::tStep> steps = harnessSteps(name, rigs, {"cue"});
    ASSERT_FALSE(steps.empty());
    EXPECT_GT(nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) { runOnce(steps); }), 5u);
    EXPECT_GT(nTestSupport::sweepStickyAllocationFailures([&](const nTestSupport::tSweepRun&) { runOnce(steps); }),
              5u);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace nScriptSweepTests
