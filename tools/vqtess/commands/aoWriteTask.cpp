// task ao-write: an immediate AO write on a simulated bridge board's AO
// block, run by the task harness as the driver stack would: the AO DAC
// supervisor reserves two channels, the transfer supervisor makes its
// primitive by factory name and links the channel array, the stream side
// writes three samples, code 3 tells the task it is done, and the task is
// torn down. Prints each step, the decoded DAC writes, the done actions and
// the pool and source balance.
#include "aoWriteTask.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "builtInTask.h"
#include "moduleConfigurers.h"
#include "primitives/qtm3/ao/tQTM3AO_DACPrimitive.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tAO.h"
#include "supervisors/tAOImmedTransferSupervisor.h"
#include "support/status.h"
#include "taskHarness.h"

namespace nVqtess {
namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kSamples = 3;
constexpr uint32_t kAOReadBack = 0x58;
const char* const kClasses[] = {
    "nVQTESSL100::tAORefactorDACSettings", "nVQTESSL100::tAOImmedTransferSettings",
    "nVQTESSL100::tAO_DACSupervisor",      "nVQTESSL100::tAOImmedTransferSupervisor",
    "nVQTESSL100::tAOImmedTransferPrimitiveFactory",
};

const char* const kScript =
    "settings ds nVQTESSL100::tAORefactorDACSettings\n"
    "set ds channels=2 0.board=00000001000000020000000300000004 0.type=AO_DAC 0.index=0"
    " 1.board=00000001000000020000000300000004 1.type=AO_DAC 1.index=1\n"
    "settings ts nVQTESSL100::tAOImmedTransferSettings\n"
    "supervisor dac nVQTESSL100::tAO_DACSupervisor ds\n"
    "supervisor xfer nVQTESSL100::tAOImmedTransferSupervisor ts\n"
    "set ts stride=2 dac=@dac factory=nVQTESSL100::tAOImmedTransferPrimitiveFactory\n"
    "initialize dac\ninitialize xfer\nlink dac\nlink xfer\nreserve dac\nreserve xfer\n"
    "linkResource dac\nlinkResource xfer\ncontrol dac commit\n";

void printSteps(const nTaskHarness::tTaskHarness& harness, size_t from) {
  const auto& results = harness.results();
  for (size_t i = from; i < results.size(); ++i) {
    const auto& r = results[i];
    std::printf("  step %-14s %s%s%s\n", r.verb.c_str(), codeText(r.code).c_str(), r.source.empty() ? "" : " at ",
                r.source.c_str());
  }
}

}  // namespace

tOutcome runAOWriteTask(tContext& context) {
  // The module's classes the task creates by name, from their table lines.
  const std::vector<std::unique_ptr<tClassImplementation>> classes = classesNamed(kClasses);

  nSim::tSimRegisterWindow& window = context.traffic.openWindow(tAO::kWindowSize, "ao block");
  tStatus2 status;
  tMemoryMappedRegisterBus bus(static_cast<volatile uint8_t*>(window.base()), tAO::kWindowSize, kAOReadBack, nullptr);
  tAO ao(&bus, &status);
  context.traffic.describe(window, ao);
  nVQTESSP100::tQTM3AO_DACPrimitive c0(&ao, nullptr, 0, 0, 0, status);
  nVQTESSP100::tQTM3AO_DACPrimitive c1(&ao, nullptr, 1, 0, 0, status);
  if (failed(status)) return tOutcome::failed(status, "the AO channels could not be built");
  nVQTESSL100::tAO_DACLeafPool pool0(&c0), pool1(&c1);
  const tGUID board{{1, 2, 3, 4}};

  std::printf("ao-write: %u samples on %u channels of a simulated AO block (stride 2)\n", kSamples, kChannels);
  nTaskHarness::tTaskHarness harness;
  nTaskHarness::addModuleConfigurers(harness);
  harness.park(tGeneralIdentifier(board, "AO_DAC", 0), pool0, status);
  harness.park(tGeneralIdentifier(board, "AO_DAC", 1), pool1, status);
  window.clearLog();
  const bool ran = harness.runScript(kScript, status);
  printSteps(harness, 0);
  if (!ran) return tOutcome::failed(status, "the task stopped: " + harness.why());
  std::printf("  tracker: dac %u, pool holds %u reservations, %d done source(s)\n",
              objectCast<nVQTESSL100::tSupervisorCore>(static_cast<tObject*>(harness.findSupervisor("dac")))->getState(),
              harness.pool().reservationCount(), harness.facade().actions().sources(1));

  auto* xfer =
      objectCast<nVQTESSL100::tAOImmedTransferSupervisor>(static_cast<tObject*>(harness.findSupervisor("xfer")));
  const int16_t samples[kSamples * kChannels] = {0x0800, 0x0800, 0x1000, -0x1000, 0x7FFF, 0};
  window.clearLog();
  const uint32_t written = xfer->getPrimitive()->write(kSamples, 0, samples, 0, status);
  std::printf("  write %u samples -> %u written, %s\n", kSamples, written, codeText(status.getCode()).c_str());
  for (const auto& access : window.writes()) {
    if (access.offset < 4 * 16 && access.width == 4) {
      std::printf("    AO DAC[%u] <- 0x%08" PRIX64 "\n", access.offset / 4, access.value);
    }
  }
  const size_t mark = harness.results().size();
  tStatus2 end;
  const bool stopped = harness.runScript("control xfer stop\ncontrol dac uncommit\nteardown\nexpectReserved 0\n", end);
  printSteps(harness, mark);
  std::printf("  done actions: %u; pool holds %u reservations; done sources %d\n",
              harness.facade().actions().isDoneEvents(), harness.pool().reservationCount(),
              harness.facade().actions().sources(1));
  context.tracePrinted = false;
  if (failed(status)) return tOutcome::failed(status, "the write failed");
  if (!stopped) return tOutcome::failed(end, "the task did not come down: " + harness.why());
  return tOutcome::done();
}

}  // namespace nVqtess
