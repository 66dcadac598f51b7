// task ai-finite: a finite software-timed AI acquisition on a simulated AI
// block, run by the task harness as the driver stack would: the input
// timing supervisor reserves the block's timing controller, the transfer
// supervisor makes its transfer by factory name and links it to that
// controller; the timing controller is committed, armed (which starts it),
// the stream side reads four scans of three channels that the simulated
// in-timer delivers one sample per sample-clock tick of the virtual clock,
// one more read is refused because the finite task is finished, code 3
// tells the task it is done, and the task is torn down. Prints each step,
// the scans as a table, the done actions and the pool and source balance.
#include "aiFiniteTask.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "builtInTask.h"
#include "harness/clock.h"
#include "inTimerModel.h"
#include "moduleConfigurers.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/qtm3/input/tQTM3AITranslator.h"
#include "primitives/qtm3/input/tQTM3InputFIFOPrimitive.h"
#include "primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/engine/registerBus.h"
#include "qtm3runtime/pll.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "stream/scheduler.h"
#include "supervisors/tInputImmediateTransferSupervisor.h"
#include "support/status.h"
#include "taskHarness.h"

namespace nVqtess {
namespace {

using nPlatformHarness::tClock;

constexpr uint32_t kChannels = 3;
constexpr uint32_t kScans = 4;
constexpr uint32_t kAIWindow = 0x90;
constexpr uint32_t kAIReadBack = 0x04;
constexpr uint32_t kBrdWindow = 0x80;
constexpr uint64_t kSamplePeriod = 5'000;  // ns between the samples of a scan
constexpr uint32_t kTimeoutMs = 100;

const char* const kClasses[] = {
    "nVQTESSL100::tInputTimingControllerSettings",   "nVQTESSL100::tInputImmediateTransferSettings",
    "nVQTESSL100::tInputTimingControllerSupervisor", "nVQTESSL100::tInputImmediateTransferSupervisor",
    "nVQTESSL100::tInputImmediateTransferPrimitiveFactory",
};

const char* const kSetUp =
    "settings ts nVQTESSL100::tInputTimingControllerSettings\n"
    "set ts board=00000001000000020000000300000004 type=AITimingController index=0\n"
    "settings xs nVQTESSL100::tInputImmediateTransferSettings\n"
    "supervisor timing nVQTESSL100::tInputTimingControllerSupervisor ts\n"
    "supervisor xfer nVQTESSL100::tInputImmediateTransferSupervisor xs\n"
    "set xs timing=@timing factory=nVQTESSL100::tInputImmediateTransferPrimitiveFactory"
    " samplesPerScan=3 bytesPerSample=2 finite=1 limit=4 waitMode=2\n"
    "setup\n"
    "control timing commit\ncontrol xfer commit\ncontrol timing arm\ncontrol xfer start\n";

const char* const kTearDown =
    "control xfer stop\ncontrol timing stop\ncontrol timing disarm\ncontrol xfer uncommit\n"
    "control timing uncommit\nteardown\nexpectReserved 0\n";

uint32_t stateOf(const nTaskHarness::tTaskHarness& harness, const std::string& name) {
  iPrimitiveSupervisor* supervisor = harness.findSupervisor(name);
  if (auto* core = objectCast<nVQTESSL100::tSupervisorCore>(static_cast<tObject*>(supervisor))) return core->getState();
  if (auto* transfer = objectCast<nVQTESSL100::tBaseInputImmediateTransferSupervisor>(static_cast<tObject*>(supervisor)))
    return transfer->getState();
  return 0;
}

// Runs the script one line at a time, printing each step with the state of
// the supervisor it names (after the step) and its outcome. False at the
// first step that fails.
bool runSteps(nTaskHarness::tTaskHarness& harness, const char* script, tStatus2& status) {
  std::string text(script);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    const bool ok = harness.runScript(line + "\n", status);
    const std::string& why = ok ? std::string() : harness.why();
    std::string named;
    const size_t space = line.find(' ');
    if (space != std::string::npos) named = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    const bool isSupervisor = harness.findSupervisor(named) != nullptr;
    const int32_t code = harness.results().empty() ? 0 : harness.results().back().code;
    std::string shown = line;
    for (size_t p = shown.find("nVQTESSL100::"); p != std::string::npos; p = shown.find("nVQTESSL100::"))
      shown.erase(p, 13);
    std::printf("  %-44.44s", shown.c_str());
    if (isSupervisor) std::printf(" state %2u", stateOf(harness, named.c_str()));
    std::printf("  %s\n", codeText(code).c_str());
    if (!ok) {
      std::printf("    stopped: %s\n", why.c_str());
      return false;
    }
  }
  return true;
}

void printBalance(nTaskHarness::tTaskHarness& harness) {
  std::printf("  tracker: timing %u, xfer %u; pool holds %u reservation(s); done sources %d; done actions %u\n",
              stateOf(harness, "timing"), stateOf(harness, "xfer"), harness.pool().reservationCount(),
              harness.facade().actions().sources(1), harness.facade().actions().isDoneEvents());
}

}  // namespace

tOutcome runAIFiniteTask(tContext& context) {
  const std::vector<std::unique_ptr<tClassImplementation>> classes = classesNamed(kClasses);

  // The polls and the sample clock run on the virtual clock: the same
  // output every run, and no real waiting.
  nPlatformHarness::tVirtualClockScope clock;
  tClock::setYieldStep(1'000);

  nSim::tSimRegisterWindow& aiWindow = context.traffic.openWindow(kAIWindow, "ai block");
  nSim::tSimRegisterWindow& brdWindow = context.traffic.openWindow(kBrdWindow, "board services");
  nSim::tInTimerModel model(aiWindow);
  std::vector<std::vector<uint32_t>> table;
  for (uint32_t k = 0; k < kScans; ++k) {
    std::vector<uint32_t> row;
    for (uint32_t c = 0; c < kChannels; ++c) row.push_back(0x1000 * (c + 1) + k);
    table.push_back(row);
  }
  model.setScanTable(table, kSamplePeriod);

  tStatus2 status;
  tMemoryMappedRegisterBus aiBus(static_cast<volatile uint8_t*>(aiWindow.base()), kAIWindow, kAIReadBack, nullptr);
  tMemoryMappedRegisterBus brdBus(static_cast<volatile uint8_t*>(brdWindow.base()), kBrdWindow, 0, nullptr);
  tAI ai(&aiBus, &status);
  tBrdServices brd(&brdBus, &status);
  context.traffic.describe(aiWindow, ai);
  if (failed(status)) return tOutcome::failed(status, "the AI block could not be built");
  tQTM3AIInterruptDispatcher dispatcher(&ai, status);
  tInTimerRecord record{&ai, &ai.inTimer, 1, 0};
  nVQTESSP100::tQTM3AITranslator translator(&ai, &dispatcher);
  nVQTESSP100::tQTM3InputFIFOPrimitive fifo(&record, &translator, &dispatcher.inTimer());
  nVQQTM3R100::tPLLPrimitive pll;
  nVQTESSP100::tQTM3InputTimingControllerPrimitive controller(&brd, &record, &translator, &dispatcher,
                                                              &dispatcher.inTimer(), &fifo, &pll, status);
  nVQTESSP100::tInputHardwareEventNotifier notifier(&controller, nullptr);
  controller.attachEventNotifier(&notifier, status);
  if (failed(status)) return tOutcome::failed(status, "the input timing controller could not be built");
  nVQTESSL100::tInputTimingLeafPool pool(&controller);
  const tGUID board{{1, 2, 3, 4}};

  std::printf("ai-finite: %u scans of %u channels from a simulated AI block (16-bit samples, wait mode 2)\n", kScans,
              kChannels);
  nTaskHarness::tTaskHarness harness;
  nTaskHarness::addModuleConfigurers(harness);
  harness.park(tGeneralIdentifier(board, "AITimingController", 0), pool, status);
  const bool ran = runSteps(harness, kSetUp, status);
  printBalance(harness);
  if (!ran) return tOutcome::failed(status, "the task stopped: " + harness.why());

  auto* xfer = objectCast<nVQTESSL100::tBaseInputImmediateTransferSupervisor>(
      static_cast<tObject*>(harness.findSupervisor("xfer")));
  uint16_t scans[kScans * kChannels] = {};
  tStreamScheduler scheduler;
  tStatus2 readStatus;
  const uint32_t got =
      xfer->getPrimitive()->read(kScans, kTimeoutMs, scans, sizeof scans, &scheduler, readStatus);
  std::printf("  read %u scans -> %u read, %s; %u start strobe(s)\n", kScans, got,
              codeText(readStatus.getCode()).c_str(), model.startStrobes());
  std::printf("    scan");
  for (uint32_t c = 0; c < kChannels; ++c) std::printf("     ch%u", c);
  std::printf("\n");
  for (uint32_t k = 0; k < got; ++k) {
    std::printf("    %4u", k);
    for (uint32_t c = 0; c < kChannels; ++c) std::printf("  0x%04X", scans[k * kChannels + c]);
    std::printf("\n");
  }
  tStatus2 again;
  uint16_t more[kChannels] = {};
  const uint32_t extra = xfer->getPrimitive()->read(1, kTimeoutMs, more, sizeof more, &scheduler, again);
  std::printf("  read 1 more scan -> %u read, %s\n", extra, codeText(again.getCode()).c_str());

  tStatus2 end;
  const bool stopped = runSteps(harness, kTearDown, end);
  printBalance(harness);
  context.tracePrinted = false;
  if (failed(readStatus)) return tOutcome::failed(readStatus, "the read failed");
  if (!stopped) return tOutcome::failed(end, "the task did not come down: " + harness.why());
  return tOutcome::done();
}

}  // namespace nVqtess
