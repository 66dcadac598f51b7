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
// allocated. (The stream side's steps, the host's, are not run by these,
// nor the single-point checks that wait for the stream side's samples; the
// whole-run sweeps at the end run them too, and hold a run that reported
// success to every step of a run without a failure.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aiSupervisorTestSupport.h"
#include "aoSupervisorTestSupport.h"
#include "boardServiceTestSupport.h"
#include "braid/device/tBraidQTM3AnalogTriggerPrimitive.h"
#include "braid/device/tBraidTesselCalSubsystem.h"
#include "braiddevice/simMultimeter.h"
#include "caps/tCapsList.h"
#include "supervisors/tBaseAnalogTriggerSupervisor.h"
#include "supervisors/tEEPROMSupervisor.h"
#include "supervisors/tES51981DMMKernelSupervisor.h"
#include "supervisors/tTemperatureSensorSupervisor.h"
#include "digitalResources.h"
#include "primitives/qtm3/dio/tQTM3PFIImmedDigPrimitive.h"
#include "src/primitives/qtm3/cdio/cdioTestSupport.h"
#include "src/primitives/qtm3/dio/changeDetectSupport.h"
#include "testkit/digitalFakes.h"
#include "testkit/moduleClasses.h"
#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "dmacoordination/transferCoordinator.h"
#include "framework/parameterBlock.h"
#include "hob/time.h"
#include "kernel/process.h"
#include "primitives/qtm3/output/tQTM3OutputHWTSPControllerPrimitive.h"
#include "stream/scheduler.h"
#include "supervisors/tQTM3ChangeDetectionSupervisor.h"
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
  // The host's caps: a word as long as its line (an in block's list).
  nTaskHarness::tScriptLimits limits;
  limits.maxWordBytes = limits.maxLineBytes;
  EXPECT_EQ(nTaskHarness::parseTaskScript(shipped(name), all, error, limits), 0) << error.message;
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
    // The script's other expectations hold for a run in which nothing
    // failed (an out block's value may hang on the host's steps, a count of
    // reservations on the step before): the sweep checks what is left
    // itself.
    const bool held = step.verb == "expectOut" || step.verb == "expectReserved" || step.verb == "expectState";
    if (!harness || (droppedLast && step.verb == "expect") || held) {
      droppedLast = true;
      continue;
    }
    droppedLast = false;
    kept.push_back(step);
  }
  return kept;
}

bool isAllocationFailure(int32_t code) { return code == kErrOutOfMemory || code == kErrSupportAllocationFailed; }

// One task run of a script's harness steps over parked pools: it either
// runs or stops with the allocator's code, and its teardown leaves nothing
// reserved and no stream source announced. (Over a Braid device too: a
// request message the transport cannot allocate is the allocator's code.)
void runParked(const std::vector<nTaskHarness::tStep>& steps,
               const std::function<void(nTaskHarness::tTaskHarness&, tStatus2&)>& park) {
  nTaskHarness::tTaskHarness h;
  nTaskHarness::addModuleConfigurers(h);
  tStatus2 status;
  park(h, status);
  const bool ran = !failed(status) && h.run(steps, status);
  if (!ran) {
    // The step the run stopped at (an `expect` of another code stops it
    // too): its own code.
    const bool stepped = !h.results().empty() && h.results().back().code != 0;
    const int32_t code = stepped ? h.results().back().code : status.getCode();
    const std::string source = stepped ? h.results().back().source : std::string();
    EXPECT_TRUE(isAllocationFailure(code)) << code << ": " << h.why() << " at " << source;
    EXPECT_TRUE(tAllocationFaults::fired());
  }
  tStatus2 down;
  h.teardown(down);
  EXPECT_EQ(h.pool().reservationCount(), 0u);
  EXPECT_EQ(h.facade().actions().sources(1), 0);
}

void sweepScript(const std::vector<nTaskHarness::tStep>& steps, const std::function<void()>& once) {
  ASSERT_FALSE(steps.empty());
  EXPECT_GT(nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) { once(); }), 5u);
  EXPECT_GT(nTestSupport::sweepStickyAllocationFailures([&](const nTestSupport::tSweepRun&) { once(); }), 5u);
}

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
  for (const char* name : {"ao-write", "ao", "ao-waveform", "garnet-write", "ao-hwtsp"}) {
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

  // The primitive made for this run, parked.
  void park(nTaskHarness::tTaskHarness& h, tStatus2& status) {
    auto* timing = path->rig.controller.get();
    input.reset(new nVQTESSP100::tQTM3InputHWTSPControllerPrimitive(&manager(), nHWTSPTest::kSlot, &circuit(),
                                                                    &channel(), 512, 8, timing, timing, &resolver,
                                                                    &bus().dmaAllocator(), status));
    if (!input && !failed(status)) setStatus(status, kErrOutOfMemory, "sweep", __LINE__);
    inputPool.setResource(input.get());
    h.park(tGeneralIdentifier(kRigBoard, "InputHWTSPControllerPrimitive", 0), inputPool, status);
  }
  // After the run: the primitive gone, no slot left running.
  void release() {
    inputPool.setResource(nullptr);
    input.reset();
    EXPECT_EQ(manager().enabledSlots(), 0u) << "no slot left running";
  }
  void runOnce(const std::vector<nTaskHarness::tStep>& steps) {
    runParked(steps, [&](nTaskHarness::tTaskHarness& h, tStatus2& status) { park(h, status); });
    release();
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

// ai and ai-finite over the simulated AI block with the PCIe-K101's front
// end, as the ai-scan rig builds them (the stream side's reads are the
// host's and are not run). The front end keeps the last list it was given
// (board state): one whole run first gives it the scripts' list.
class AIScanScriptSweep : public nAISupervisorTests::tAITaskTest {
 protected:
  void SetUp() override {
    tAITaskTest::SetUp();
    ASSERT_EQ(built.getCode(), 0);
  }
  void park(nTaskHarness::tTaskHarness& h, tStatus2& status) {
    h.park(tGeneralIdentifier(kRigBoard, "AIScanningFrontEnd", 0), frontEnd.pool, status);
    h.park(tGeneralIdentifier(kRigBoard, "AITimingController", 0), timingPool, status);
  }
  void runOnce(const std::vector<nTaskHarness::tStep>& steps) {
    runParked(steps, [&](nTaskHarness::tTaskHarness& h, tStatus2& status) { park(h, status); });
    EXPECT_FALSE(frontEnd.pool.getStrategy().isReserved());
    EXPECT_FALSE(timingPool.getStrategy().isReserved());
  }

  tStatus2 built;
  nAISupervisorTests::tSimulatedAIBlock block{built};
  nAISupervisorTests::tSimulatedAIFrontEnd frontEnd{block, built};
  nVQTESSL100::tInputTimingLeafPool timingPool{block.controller.get()};
};

TEST_F(AIScanScriptSweep, TheFrontEndScriptsSurviveEveryFailedAllocation) {
  for (const char* name : {"ai-finite", "ai"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> rigs;
    const std::vector<nTaskHarness::tStep> steps = harnessSteps(name, rigs);
    ASSERT_EQ(rigs, std::vector<std::string>{"ai-scan"});
    tAllocationFaults::disarm();
    runOnce(steps);
    sweepScript(steps, [&] { runOnce(steps); });
    if (HasFailure()) break;
  }
}

// eeprom, temperature, analog-trigger and dmm over the simulated USB
// devices their rigs build (the eduLAB and the Quartz USB device of the
// capability list, the calibration subsystem over the built-in remote
// sample), each part built once and parked for every run.
class ServiceScriptSweep : public testing::Test {
 protected:
  static constexpr tCalibrationBlock kCalibration = {{8, 98, 46}, nTemperatureSensorKind::kAD7814};

  static std::vector<uint8_t> sample(uint32_t size, bool student) {
    nSim::nSampleImages::tRemoteLayout layout;
    layout.storeSize = size;
    layout.student = student;
    return nSim::nSampleImages::remoteImage(layout).bytes();
  }
  static const tProductCapsRecord* product(uint32_t id) {
    tStatus2 status;
    return tCapsList::findByProductId(id, tStatusRef::of(status));
  }
  struct tDevice {
    tDevice(const tProductCapsRecord* record, bool student, tStatus2& status)
        : usb(sample(record->eeprom->size, student)) {
      context.product = record;
      subsystem.reset(
          new tBraidTesselCalSubsystem(usb.dispatcher(), usb.pool, record, &context, &kCalibration, 500, 493, status));
    }
    nCalStorageTest::tUsbBoard usb;
    tTesselDeviceContext context;
    tModulePtr<tBraidTesselCalSubsystem> subsystem;
  };

  void SetUp() override {
    ASSERT_NE(eduLAB, nullptr);
    ASSERT_NE(quartz, nullptr);
    ASSERT_EQ(built.getCode(), 0);
    eepromPool.setResource(student.subsystem->facade());
    sensorPool.setResource(usbQuartz.subsystem->sensor());
    ASSERT_NE(sensorPool.getResource(), nullptr);
  }

  void park(const std::string& rig, nTaskHarness::tTaskHarness& h, tStatus2& status) {
    if (rig == "eeprom") {
      h.park(tGeneralIdentifier(kRigBoard, "tEEPROM", 0), eepromPool, status);
    } else if (rig == "temperature") {
      h.park(tGeneralIdentifier(kRigBoard, "TemperatureSensor", 0), sensorPool, status);
    } else if (rig == "analog-trigger") {
      h.park(tGeneralIdentifier(kRigBoard, "AnalogTrigger", 0), triggerPool, status);
    } else if (rig == "dmm") {
      h.park(tGeneralIdentifier(kRigBoard, "tDMM", 0), dmmPool, status);
    } else {
      ADD_FAILURE() << "no stand-in for rig " << rig;
    }
  }

  tModuleClasses classes{nBoardServiceTests::boardServiceClasses()};
  const tProductCapsRecord* eduLAB = product(0x6001);
  const tProductCapsRecord* quartz = product(0x2073696D);
  tStatus2 built;
  tDevice student{eduLAB, true, built};
  tDevice usbQuartz{quartz, false, built};
  nSim::tSimMultimeter meter{student.usb.board};
  nVQTESSP100::tBraidQTM3AnalogTriggerPrimitive trigger{usbQuartz.usb.dispatcher(), usbQuartz.usb.pool,
                                                        &usbQuartz.context, built};
  nVQTESSL100::tEduLAB_DMM dmm{student.usb.dispatcher(), student.usb.pool, built};
  nVQTESSL100::tEEPROMLeafPool eepromPool;
  nVQTESSL100::tTemperatureSensorLeafPool sensorPool;
  nVQTESSL100::tAnalogTriggerLeafPool triggerPool{&trigger};
  nVQTESSL100::tDMMLeafPool dmmPool{&dmm};
};

TEST_F(ServiceScriptSweep, TheBoardServiceScriptsSurviveEveryFailedAllocation) {
  for (const char* name : {"eeprom", "temperature", "analog-trigger", "dmm"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> rigs;
    const std::vector<nTaskHarness::tStep> steps = harnessSteps(name, rigs);
    ASSERT_EQ(rigs.size(), 1u);
    auto once = [&] {
      runParked(steps, [&](nTaskHarness::tTaskHarness& h, tStatus2& status) { park(rigs[0], h, status); });
      for (const bool held : {eepromPool.getStrategy().isReserved(), sensorPool.getStrategy().isReserved(),
                              triggerPool.getStrategy().isReserved(), dmmPool.getStrategy().isReserved()})
        EXPECT_FALSE(held);
    };
    sweepScript(steps, once);
    if (HasFailure()) break;
  }
}


// ---- The digital scripts, over the boards their rigs stand for

const std::vector<std::string> kDigitalClasses = {
    "nVQTESSL100::tQTM3CDIOImmedDigSettings",      "nVQTESSL100::tQTM3CDIOImmedDigSupervisor",
    "nVQTESSL100::tQTM3PFIDigSupervisor",          "nVQTESSL100::tQTM3ChangeDetectionSettings",
    "nVQTESSL100::tQTM3ProgIOChangeDetectionSupervisor",
};

// One run of a digital script's steps over the parts: it runs or stops
// with the allocator's code (or, where a PFI task takes its terminals,
// the PFI supervisor's -200022: it reports every failure while reserving a
// terminal so), and its teardown leaves no reservation, no terminal taken,
// no port-0 line held and no stream source announced.
void runDigitalOnce(const std::vector<nTaskHarness::tStep>& steps, const nTaskHarness::tDigitalParts& parts) {
  nTaskHarness::tDigitalResources resources(parts);
  nTaskHarness::tTaskHarness h;
  nTaskHarness::addModuleConfigurers(h);
  tStatus2 status;
  resources.parkIn(h, status);
  const bool ran = !failed(status) && h.run(steps, status);
  if (!ran) {
    EXPECT_TRUE(isAllocationFailure(status.getCode()) || status.getCode() == kErrPFITerminalReserved)
        << status.getCode() << ": " << h.why();
    EXPECT_TRUE(tAllocationFaults::fired());
  }
  tStatus2 down;
  h.teardown(down);
  EXPECT_EQ(h.pool().reservationCount(), 0u);
  EXPECT_EQ(h.routing().takenCount(), 0u);
  EXPECT_EQ(resources.port0Reserved(), 0u);
  EXPECT_EQ(h.facade().actions().sources(1), 0);
}

void sweepDigital(const char* name, const char* rig, const nTaskHarness::tDigitalParts& parts) {
  SCOPED_TRACE(name);
  std::vector<std::string> rigs;
  const std::vector<nTaskHarness::tStep> steps = harnessSteps(name, rigs);
  ASSERT_EQ(rigs, std::vector<std::string>{rig});
  auto once = [&](const nTestSupport::tSweepRun&) { runDigitalOnce(steps, parts); };
  EXPECT_GT(nTestSupport::sweepAllocationFailures(once), 5u);
  EXPECT_GT(nTestSupport::sweepStickyAllocationFailures(once), 5u);
}

// cdio: a bridge board with correlated digital I/O, its DIO bundle wired.
class CDIOScriptSweep : public nCDIOTest::tCDIOBoard {
 protected:
  void SetUp() override {
    tCDIOBoard::SetUp();
    if (HasFatalFailure()) return;
    build();
    buildDIOAndWire();
  }
  // What the cdio rig parks of the board.
  nTaskHarness::tDigitalParts parts() {
    nTaskHarness::tDigitalParts p;
    p.device = kRigBoard;
    p.port0 = dio->getPort0();
    p.pfi = dio->getPFIPort();
    p.redirector = cdio->getCDIOImmedDigPort();
    return p;
  }
  nTestKit::tModuleClasses classes{kDigitalClasses};
};

TEST_F(CDIOScriptSweep, TheStaticWriteAndPFIReadScriptsSurviveEveryFailedAllocation) {
  for (const char* name : {"dio-write", "pfi-read"}) {
    sweepDigital(name, "cdio", parts());
    if (HasFailure()) break;
  }
}

// dio: the digital blocks with change detection; a recording redirector
// stands in for the one that hands the writes to port 0.
class DIOScriptSweep : public testing::Test {
 protected:
  void SetUp() override {
    tStatus2 status;
    change.reset(
        new nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive(board.inputs.get(), board.diDispatcher.get(), status));
    port0.reset(new nVQTESSP100::tQTM3ImmedDigPrimitive(board.inputs.get(), board.outputs.get(), kRigBoard, status));
    pfi.reset(new nVQTESSP100::tQTM3PFIImmedDigPrimitive(board.triggers.get(), kRigBoard, status));
    ASSERT_EQ(status.getCode(), 0);
  }
  nPlatformHarness::tVirtualClockScope virtualClock;
  nChangeTest::tAccessoryBoard board;
  tModulePtr<nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive> change;
  tModulePtr<nVQTESSP100::tQTM3ImmedDigPrimitive> port0;
  tModulePtr<nVQTESSP100::tQTM3PFIImmedDigPrimitive> pfi;
  nTestFakes::tCalls redirectorCalls;
  nTestFakes::tRecordingRedirector redirector{"redirector", redirectorCalls};
  nTestKit::tModuleClasses classes{kDigitalClasses};

  // What the dio rig parks of the board.
  nTaskHarness::tDigitalParts parts() {
    nTaskHarness::tDigitalParts p;
    p.device = kRigBoard;
    p.port0 = port0.get();
    p.pfi = pfi.get();
    p.redirector = &redirector;
    p.changeDetection = change.get();
    return p;
  }
};

TEST_F(DIOScriptSweep, TheChangeDetectionScriptsSurviveEveryFailedAllocation) {
  for (const char* name : {"change-detect", "dio"}) {
    sweepDigital(name, "dio", parts());
    if (HasFailure()) break;
  }
  EXPECT_EQ(board.changes.port0RisingMask(), 0u) << "change detection left armed";
}
}  // namespace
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

  // The bulk rigs' parts.
  void park(nTaskHarness::tTaskHarness& h, tStatus2& status) {
    h.park(tGeneralIdentifier(kRigBoard, "AITimingController", 0), inTiming, status);
    h.park(tGeneralIdentifier(kRigBoard, "AOTiming", 0), outTiming, status);
    h.park(tGeneralIdentifier(kRigBoard, "BraidEndpointManager", 0), endpointPool, status);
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
      park(h, status);
      const bool ran = !failed(status) && h.run(steps, status);
      // The code a stopped run ends with is not checked here: a failure on
      // the way can come back as a device code. What matters is that the
      // run comes down clean.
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


// ---- The runs: every step of a script, the host's own included
//
// The sweeps above run a script's set-up, control codes and teardown; these
// run the whole task as `vqtess task` runs it: the stream side's reads and
// writes, the outside driving lines, the change-detection samples, the
// status-push mappings in their processes, the single-point checks, the
// waits and the cues, over the same stand-ins (and the board-service
// scripts, whose steps are all the harness's: the EEPROM task's field set
// is committed, reloaded from the device and read back). Per failed allocation (once,
// and from then on) a run either stops with the allocator's code or is the
// whole run: every step ended as in a run without a failure, with the same
// bytes read, written and answered, and the board saw the same.
namespace {

using nTaskHarness::tStep;
using nTaskHarness::tTaskHarness;

// Every step of a shipped script but its `rig` lines, whose board parts the
// fixture parks; the rigs it names.
std::vector<tStep> wholeRun(const std::string& name, std::vector<std::string>& rigs) {
  std::vector<tStep> all, kept;
  nTaskHarness::tScriptError error;
  nTaskHarness::tScriptLimits limits;
  limits.maxWordBytes = limits.maxLineBytes;
  EXPECT_EQ(nTaskHarness::parseTaskScript(shipped(name), all, error, limits), 0) << error.message;
  for (const tStep& step : all) {
    if (step.verb == "rig") {
      rigs.push_back(step.arguments.at(0));
    } else {
      kept.push_back(step);
    }
  }
  return kept;
}

// The word `key=VALUE` of a step.
std::string settingOf(const tStep& step, const std::string& key, const std::string& otherwise = "") {
  for (const std::string& word : step.arguments)
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  return otherwise;
}
uint32_t numberOf(const std::string& text) {
  uint64_t value = 0;
  EXPECT_TRUE(nTaskHarness::parseNumber(text, UINT32_MAX, value)) << text;
  return static_cast<uint32_t>(value);
}
void putU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

// What the fixture does for the steps that reach the board's outside.
struct tRunHooks {
  std::function<void(uint32_t port0, uint32_t pfi)> lines;
  std::function<void(const std::string& what)> cue;
  // What the board saw, as text compared between runs.
  std::function<std::string()> seen;
};

// A control code on the step's supervisor with an out block of `bytes`.
void controlWithOut(tTaskHarness& h, const tStep& step, uint32_t code, uint32_t bytes, std::vector<uint8_t>& out,
                    tStatus2& status) {
  iPrimitiveSupervisor* found = h.findSupervisor(step.arguments.at(0));
  ASSERT_NE(found, nullptr) << step.arguments.at(0);
  tControlParameterBlock block;
  if (bytes != 0 && !block.resize(bytes)) {
    setStatus(status, kErrOutOfMemory, "sweep", __LINE__);
    return;
  }
  found->control(code, nullptr, bytes == 0 ? nullptr : &block, status);
  out.assign(block.getData(), block.getData() + bytes);
}
uint32_t codeOf(const tStep& step) {
  uint32_t code = 0;
  EXPECT_TRUE(nTaskHarness::parseControlCode(step.arguments.at(1), code)) << step.arguments.at(1);
  return code;
}
tObject* objectOf(tTaskHarness& h, const tStep& step) {
  return static_cast<tObject*>(h.findSupervisor(step.arguments.at(0)));
}

// The host's step kinds, as its task runner runs them; each puts what it
// moved into its out block.
void addHostSteps(tTaskHarness& h, const tRunHooks& hooks) {
  h.addStepKind("process", [](const tStep& step, std::vector<uint8_t>&, tStatus2&) {
    nPlatformHarness::tProcesses::setCurrent(numberOf(step.arguments.at(0)));
  });
  h.addStepKind("map", [&h](const tStep& step, std::vector<uint8_t>& out, tStatus2& status) {
    controlWithOut(h, step, codeOf(step), numberOf(settingOf(step, "out", "0")), out, status);
  });
  h.addStepKind("unmap", [&h](const tStep& step, std::vector<uint8_t>& out, tStatus2& status) {
    controlWithOut(h, step, codeOf(step), 0, out, status);
  });
  h.addStepKind("count", [&h](const tStep& step, std::vector<uint8_t>& out, tStatus2& status) {
    controlWithOut(h, step, 258, 12, out, status);
  });
  h.addStepKind("wait", [](const tStep& step, std::vector<uint8_t>&, tStatus2&) {
    tThreadUtility::sleep(numberOf(step.arguments.at(0)), kTimerMilliseconds);
  });
  h.addStepKind("write", [&h](const tStep& step, std::vector<uint8_t>& out, tStatus2& status) {
    auto* supervisor = objectCast<iOutputStreamPrimitiveSupervisor>(objectOf(h, step));
    ASSERT_NE(supervisor, nullptr);
    iOutputStream* stream = supervisor->getOutputStream(status);
    auto* single = objectCast<nVQTESSP100::tQTM3OutputHWTSPControllerPrimitive>(static_cast<tObject*>(stream));
    if (single == nullptr) {
      EXPECT_TRUE(failed(status)) << "the sweeps write single-point streams only";
      return;
    }
    std::vector<int16_t> values;
    const std::string text = settingOf(step, "values");
    for (size_t at = 0; at <= text.size();) {
      const size_t comma = std::min(text.find(',', at), text.size());
      int64_t v = 0;
      ASSERT_TRUE(nTaskHarness::parseSigned(text.substr(at, comma - at), INT16_MIN, INT16_MAX, v));
      values.push_back(static_cast<int16_t>(v));
      at = comma + 1;
    }
    const uint32_t sets = numberOf(step.arguments.at(1));
    ASSERT_GE(values.size(), sets * single->settings().channels.size());
    putU32(out, single->write(sets, numberOf(settingOf(step, "timeout", "100")), values.data(), nullptr, status));
  });
  h.addStepKind("read", [&h](const tStep& step, std::vector<uint8_t>& out, tStatus2& status) {
    auto* single = objectCast<nVQTESSL100::tInputHWTSPControllerSupervisor>(objectOf(h, step));
    ASSERT_TRUE(single != nullptr && single->getPrimitive() != nullptr);
    const uint32_t scans = numberOf(step.arguments.at(1));
    std::vector<uint16_t> buffer(size_t{scans} * numberOf(settingOf(step, "channels", "1")));
    tStreamScheduler scheduler;
    const uint32_t got = single->getPrimitive()->read(scans, numberOf(settingOf(step, "timeout", "100")),
                                                      buffer.data(), buffer.size() * sizeof(uint16_t), &scheduler,
                                                      status);
    putU32(out, got);
    for (uint16_t v : buffer) out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  });
  h.addStepKind("samples", [&h](const tStep& step, std::vector<uint8_t>& out, tStatus2& status) {
    auto* detector = objectCast<nVQTESSL100::tQTM3ProgIOChangeDetectionSupervisor>(objectOf(h, step));
    ASSERT_TRUE(detector != nullptr && detector->getPrimitive() != nullptr);
    const uint32_t count = numberOf(step.arguments.at(1));
    std::vector<uint8_t> buffer(size_t{count} * detector->getPrimitive()->settings().sampleSize);
    putU32(out, detector->getPrimitive()->read(count, numberOf(settingOf(step, "timeout", "100")), buffer.data(),
                                               nullptr, nullptr, status));
    out.insert(out.end(), buffer.begin(), buffer.end());
  });
  h.addStepKind("lines", [hooks](const tStep& step, std::vector<uint8_t>&, tStatus2&) {
    ASSERT_TRUE(hooks.lines) << "no lines the outside drives";
    hooks.lines(numberOf(step.arguments.at(0)), numberOf(settingOf(step, "pfi", "0")));
  });
  h.addStepKind("cue", [hooks](const tStep& step, std::vector<uint8_t>&, tStatus2&) {
    ASSERT_TRUE(hooks.cue) << "no cue the fixture fires";
    hooks.cue(step.arguments.at(0));
  });
}

struct tRunOutcome {
  bool ran = false;
  int32_t code = 0;
  std::string why;
  // Each step's line, verb, code and out block (a mapping's addresses
  // left out: where memory lands is the allocator's), then what the board
  // saw.
  std::string record;
};

std::string recordOf(const tTaskHarness& h) {
  std::string text;
  for (const nTaskHarness::tStepResult& r : h.results()) {
    text += std::to_string(r.line) + " " + r.verb + " " + std::to_string(r.code);
    if (r.verb != "map") {
      for (uint8_t b : r.out) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        text += hex;
      }
    }
    text += "\n";
  }
  return text;
}

// One whole run over what `park` parks: the steps, the framework's
// teardown (which leaves nothing reserved and no source announced), and
// what the board saw. The calling process is put back.
tRunOutcome runWhole(const std::vector<tStep>& steps,
                     const std::function<void(tTaskHarness&, tStatus2&)>& park, const tRunHooks& hooks) {
  const uint64_t process = nPlatformHarness::tProcesses::current();
  tRunOutcome outcome;
  {
    tTaskHarness h;
    nTaskHarness::addModuleConfigurers(h);
    addHostSteps(h, hooks);
    tStatus2 status;
    park(h, status);
    outcome.ran = !failed(status) && h.run(steps, status);
    const bool stepped = !h.results().empty() && h.results().back().code != 0;
    outcome.code = !outcome.ran && stepped ? h.results().back().code : status.getCode();
    outcome.why = h.why();
    outcome.record = recordOf(h);
    nPlatformHarness::tProcesses::setCurrent(process);
    tStatus2 down;
    h.teardown(down);
    EXPECT_EQ(h.pool().reservationCount(), 0u);
    EXPECT_EQ(h.routing().takenCount(), 0u);
    EXPECT_EQ(h.facade().actions().sources(1), 0);
  }
  nPlatformHarness::tProcesses::setCurrent(process);
  if (hooks.seen) outcome.record += hooks.seen();
  return outcome;
}

// A run without a failure first, then the sweeps, once and from then on:
// each run stops with the allocator's code or matches the first, step by
// step and in what the board saw. `once` builds what a run needs and runs
// it.
// `alsoAllowed`: the codes a part reports for any failure on its way, the
// allocator's included: the PFI supervisor's while it takes a terminal,
// and a status-push mapping's that the platform could not make.
const std::vector<int32_t> kPFIReservation = {kErrPFITerminalReserved};
const std::vector<int32_t> kUserMapping = {kErrUserMemoryMapFailed};
// `prepare` makes what a run needs anew before it (nothing failing then).
void sweepWholeRuns(const std::function<tRunOutcome()>& once, const std::vector<int32_t>& alsoAllowed = {},
                    const std::function<void()>& prepare = {}) {
  tAllocationFaults::disarm();
  if (prepare) prepare();
  const tRunOutcome whole = once();
  ASSERT_TRUE(whole.ran) << whole.code << ": " << whole.why;
  if (prepare) prepare();
  const tRunOutcome again = once();
  ASSERT_EQ(again.record, whole.record) << "two runs without a failure differ";
  auto check = [&](const nTestSupport::tSweepRun&) {
    const tRunOutcome now = once();
    if (now.ran) {
      EXPECT_EQ(now.record, whole.record) << "a run that reported success was not the whole run";
    } else {
      EXPECT_TRUE(isAllocationFailure(now.code) ||
                  std::find(alsoAllowed.begin(), alsoAllowed.end(), now.code) != alsoAllowed.end())
          << now.code << ": " << now.why;
      EXPECT_TRUE(tAllocationFaults::fired()) << now.why;
    }
  };
  nTestSupport::tSweepOptions options;
  options.prepare = prepare;
  EXPECT_GT(nTestSupport::sweepAllocationFailures(check, options), 5u);
  EXPECT_GT(nTestSupport::sweepStickyAllocationFailures(check, options), 5u);
}

}  // namespace

TEST_F(ScriptSweep, TheSinglePointOutputRunIsWholeOrReportsTheFailure) {
  std::vector<std::string> rigs;
  const std::vector<tStep> steps = wholeRun("ao-hwtsp", rigs);
  ASSERT_EQ(rigs, std::vector<std::string>{"garnet"});
  tRunHooks hooks;
  hooks.seen = [&] {
    return "ch0 " + std::to_string(garnet().channelValue(0)) + " ch1 " + std::to_string(garnet().channelValue(1)) +
           "\n";
  };
  // A board of its own each run, as the garnet rig builds one: the model's
  // handshake and toggle are where a run that stopped left them.
  auto freshBoard = [&] {
    TearDown();
    SetUp();
  };
  sweepWholeRuns([&] {
    const uint32_t toggles = garnet().toggles();
    tRunOutcome outcome = runWhole(
        steps, [&](tTaskHarness& h, tStatus2& status) { park("garnet", h, status); }, hooks);
    outcome.record += "this run's toggles " + std::to_string(garnet().toggles() - toggles) + "\n";
    // The controller keeps the last record it was given (its channel list
    // is memory): one without, so each run ends with the counts it began.
    tStatus2 reset;
    bundle->hwtspController()->setSettings(nVQTESSP100::tOutputHWTSPSettingsData{}, reset);
    EXPECT_FALSE(slotEnabled(0));
    return outcome;
  }, kUserMapping, freshBoard);
}

TEST_F(InputScriptSweep, TheSinglePointInputRunIsWholeOrReportsTheFailure) {
  std::vector<std::string> rigs;
  const std::vector<tStep> steps = wholeRun("ai-hwtsp", rigs);
  ASSERT_EQ(rigs, std::vector<std::string>{"ai-hwtsp"});
  sweepWholeRuns([&] {
    tRunOutcome outcome = runWhole(steps, [&](tTaskHarness& h, tStatus2& status) { park(h, status); }, {});
    release();
    return outcome;
  }, kUserMapping);
}

TEST_F(DIOScriptSweep, TheChangeDetectionRunsAreWholeOrReportTheFailure) {
  tRunHooks hooks;
  hooks.lines = [&](uint32_t lines, uint32_t pfiLines) { board.changes.setLines(lines, static_cast<uint16_t>(pfiLines)); };
  for (const char* name : {"change-detect", "dio"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> rigs;
    const std::vector<tStep> steps = wholeRun(name, rigs);
    ASSERT_EQ(rigs, std::vector<std::string>{"dio"});
    sweepWholeRuns([&] {
      // The outside's lines low again, and the redirector's calls this run's.
      board.changes.setLines(0, 0);
      redirectorCalls.clear();
      nTaskHarness::tDigitalResources resources(parts());
      hooks.seen = [&] {
        std::string text;
        for (const std::string& call : redirectorCalls) text += call + "\n";
        return text + "port 0 held " + std::to_string(resources.port0Reserved()) + "\n";
      };
      tRunOutcome outcome = runWhole(
          steps, [&](tTaskHarness& h, tStatus2& status) { resources.parkIn(h, status); }, hooks);
      EXPECT_EQ(resources.port0Reserved(), 0u);
      return outcome;
    }, kPFIReservation);
    if (HasFailure()) break;
  }
  EXPECT_EQ(board.changes.port0RisingMask(), 0u) << "change detection left armed";
}

TEST_F(CDIOScriptSweep, TheStaticWriteAndPFIReadRunsAreWholeOrReportTheFailure) {
  // Port 0's lines read back what it drives, as on the cdio rig's board.
  window().onRead(nCDIOTest::diRegister(0), [](nSim::tSimRegisterWindow& w, uint32_t, uint32_t) -> uint64_t {
    return w.writtenValue(nCDIOTest::doRegister(0x04), 4);
  });
  for (const char* name : {"dio-write", "pfi-read"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> rigs;
    const std::vector<tStep> steps = wholeRun(name, rigs);
    ASSERT_EQ(rigs, std::vector<std::string>{"cdio"});
    sweepWholeRuns([&] {
      nTaskHarness::tDigitalResources resources(parts());
      tRunOutcome outcome = runWhole(
          steps, [&](tTaskHarness& h, tStatus2& status) { resources.parkIn(h, status); }, {});
      EXPECT_EQ(resources.port0Reserved(), 0u);
      return outcome;
    }, kPFIReservation);
    if (HasFailure()) break;
  }
}

TEST_F(BulkScriptSweep, EachBulkRunIsWholeOrReportsTheFailure) {
  ASSERT_TRUE(coordinatorClass.isRegistered());
  tRunHooks hooks;
  hooks.cue = [&](const std::string& what) {
    if (what == "source9") in.device.fireTrigger(2);
    if (what == "dataMoved") coordinator->fireDataMovement();
  };
  hooks.seen = [&] {
    std::string text;
    for (const std::string& entry : journal.entries()) text += entry + "\n";
    for (int32_t code : coordinator->completions()) text += "coordinator told " + std::to_string(code) + "\n";
    return text;
  };
  for (const char* name : {"usb-bulk-in", "usb-bulk-out", "bulk"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> rigs;
    const std::vector<tStep> steps = wholeRun(name, rigs);
    // A run whose teardown had no memory for its requests could not tell the
    // device to uncommit: the timing object starts each run bound, as a
    // device of its own would.
    auto boundTiming = [&] {
      for (uint16_t object = 0; object < 6; ++object) {
        nSim::tSimInputTimingObject& timing = in.device.timing(object);
        if (timing.phase != nSim::tSimInputTimingObject::tPhase::kIdle)
          timing.phase = nSim::tSimInputTimingObject::tPhase::kBound;
      }
    };
    sweepWholeRuns([&] {
      coordinator = std::make_unique<tRecordingTransferCoordinator>();
      gBulkCoordinator = coordinator.get();
      journal.clear();
      tRunOutcome outcome = runWhole(steps, [&](tTaskHarness& h, tStatus2& status) { park(h, status); }, hooks);
      tStatus2 reset;
      out.controller->setSettings(tOutputTimingSettingsData{}, reset);
      EXPECT_EQ(journal.count("open 2"), journal.count("close 2"));
      EXPECT_EQ(journal.count("activate 2"), journal.count("deactivate 2"));
      return outcome;
    }, {}, boundTiming);
    if (HasFailure()) break;
  }
}

TEST_F(ServiceScriptSweep, EachBoardServiceRunIsWholeOrReportsTheFailure) {
  for (const char* name : {"eeprom", "temperature", "analog-trigger", "dmm"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> rigs;
    const std::vector<tStep> steps = wholeRun(name, rigs);
    ASSERT_EQ(rigs.size(), 1u);
    sweepWholeRuns([&] {
      return runWhole(steps, [&](tTaskHarness& h, tStatus2& status) { park(rigs[0], h, status); }, {});
    });
    if (HasFailure()) break;
  }
}

}  // namespace nScriptSweepTests
