/*
 * Runs change detection over a simulated DI block on a virtual clock and prints what each read
 * returns. A register window carries the block model, with a change model on top whose interrupts
 * go through a dispatcher to the primitive under test. The primitive fetches each sample through a
 * small reader of the latched port-0 register. One status runs through set-up and reading: a
 * failure during set-up returns early, while one during reading ends the loop but still reaches
 * the teardown and the summary.
 */
#include "dioChanges.h"

#include <cinttypes>

#include "changeDetectionModel.h"
#include "digitalBlocksModel.h"
#include "harness/clock.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/engine/registerBus.h"
#include "registerTraffic.h"
#include "runSummary.h"
#include "regmaps/qtm3/tDI.h"
#include "support/moduleNew.h"
#include "support/status.h"

namespace nVqtess {
namespace {

using nSim::tChangeDetectionModel;
using nSim::tDigitalBlocksModel;
using nVQTESSP100::tChangeDetectionSettings;
using nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive;

constexpr const char* kSource = "dioChanges";
constexpr uint64_t kPeriod = 1000000;  // the generator's step: 1 ms
constexpr uint32_t kToggled = 0x05;    // port-0 lines 0 and 2
// Every third sample the reader is late by two steps: two changes wait.
constexpr uint32_t kLateEvery = 3;
// How long an interrupt-driven read lets the generator run for one change.
constexpr uint32_t kMaxPeriodsPerChange = 8;
// In virtual time this is 100 generator steps of 1 ms.
constexpr uint32_t kTimeoutMs = 100;

// The sample: the latched port-0 lines, four bytes.
class tLatchedPort0 final : public nVQTESSP100::iChangeSampleReader {
 public:
  explicit tLatchedPort0(tDI& di) : _di(di) {}
  // Splits the latched word lowest byte first, so 0x00000005 becomes 05 00 00 00, the order in
  // which runDioChanges puts it together again. At most four bytes are written, whatever size is
  // asked for.
  uint32_t read(uint32_t, void* destination, uint32_t bytes, uint32_t, tStatus2& status) override {
    const uint32_t latched = _di.reg14R.read(&status);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t k = 0; k < bytes && k < 4; ++k) out[k] = static_cast<uint8_t>(latched >> (8 * k));
    return bytes;
  }

 private:
  tDI& _di;
};

}  // namespace

tHostError runDioChanges(const tDioChangesRequest& request, tRegisterTraffic& traffic, FILE* out) {
  // Declared first, so the virtual clock outlives the models and the primitive, which are
  // destroyed before it.
  nPlatformHarness::tVirtualClockScope virtualClock;
  // A look at the clock takes time, as a spinning poll's reads do.
  nPlatformHarness::tClock::setReadStep(10000);
  nSim::tSimRegisterWindow& window = traffic.openWindow(tDigitalBlocksModel::kWindowSize, "digital blocks");
  tDigitalBlocksModel blocks(window);
  tChangeDetectionModel changes(blocks);
  volatile uint8_t* base = static_cast<volatile uint8_t*>(window.base());
  tMemoryMappedRegisterBus diBus(base + tDigitalBlocksModel::kDI, tDI::kWindowSize, 0x04, nullptr);
  tStatus2 status;
  tModulePtr<tDI> di(new tDI(&diBus, &status));
  if (!di) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (di) traffic.describe(window, *di, tDigitalBlocksModel::kDI);
  tModulePtr<tQTM3DIInterruptDispatcher> dispatcher;
  if (!failed(status)) dispatcher.reset(new tQTM3DIInterruptDispatcher(di.get(), status));
  tModulePtr<tLintelQTM3ChangeDetectionPrimitive> primitive;
  if (!failed(status)) primitive.reset(new tLintelQTM3ChangeDetectionPrimitive(di.get(), dispatcher.get(), status));
  // With the status still good, a null pointer here can only mean that an allocation gave nothing;
  // a constructor's own failure keeps its code.
  if (!failed(status) && (!dispatcher || !primitive)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) {
    return hostErrorOf(status, "change detection could not be built");
  }
  // Must be in place before the generator runs, as this is the path from the model's interrupt
  // word to the dispatcher. Each dispatch has its own status, so its outcome does not end up in
  // the run's status.
  changes.onDIInterrupt([&](uint32_t word) {
    tStatus2 dispatched;
    dispatcher->dispatch(word, dispatched);
  });

  tLatchedPort0 reader(*di);
  tChangeDetectionSettings settings;
  // Only wait mode 0 asks for interrupts. Later steps ask interruptsUsed() instead of looking at
  // the mode, so they follow what the primitive really uses.
  settings.interruptsEnabled = request.mode == 0 ? 1 : 0;
  settings.waitMode = request.mode;
  settings.pollInterval = 1;
  settings.port0Rising = request.rising;
  settings.port0Falling = request.falling;
  // Has to match the four bytes that the reader fills and that the sample buffer below holds.
  settings.sampleSize = 4;
  primitive->setSampleReader(&reader, status);
  primitive->setSettings(settings, status);
  primitive->commit(status);
  primitive->start(status);
  if (failed(status)) {
    return hostErrorOf(status, "change detection could not be started");
  }
  std::fprintf(out, "dio changes: rising 0x%08X, falling 0x%08X, wait mode %u%s, %u sample(s)\n", request.rising,
               request.falling, request.mode, primitive->interruptsUsed() ? " (DI interrupts)" : "", request.count);
  std::fprintf(out, "  the line generator toggles port-0 lines 0x%02X every %" PRIu64 " ms; every %u. sample is read late\n",
               kToggled, kPeriod / 1000000, kLateEvery);
  // Started only after the primitive, so no toggle comes before detection is running; the printed
  // times count from just after this point.
  changes.startGenerator(kPeriod, kToggled, 0);
  const uint64_t origin = nPlatformHarness::tClock::nowNanoseconds();
  tRunSummary summary("samples", request.count, request.quiet);
  for (uint32_t n = 1; n <= request.count; ++n) {
    if (n % kLateEvery == 0) nPlatformHarness::tClock::advance(2 * kPeriod);
    if (primitive->interruptsUsed()) {
      // The model raises its interrupt only when polled: run the generator
      // on until a change the masks select has come (an edge the masks
      // leave out is no change), at most a few toggles.
      auto matched = [&changes] {
        size_t n = 0;
        for (const auto& change : changes.changes()) n += change.matched ? 1 : 0;
        return n;
      };
      const size_t seen = matched();
      for (uint32_t k = 0; k < kMaxPeriodsPerChange && matched() == seen; ++k) {
        nPlatformHarness::tClock::advance(kPeriod);
        changes.poll();
      }
    }
    uint8_t sample[4] = {};
    const uint32_t got = primitive->read(1, kTimeoutMs, sample, nullptr, nullptr, status);
    if (failed(status)) break;
    const uint32_t lines = uint32_t{sample[0]} | uint32_t{sample[1]} << 8 | uint32_t{sample[2]} << 16 |
                           uint32_t{sample[3]} << 24;
    const uint64_t at = nPlatformHarness::tClock::nowNanoseconds() - origin;
    // Asked after every successful read, quiet or not, since the call also clears the loss: each
    // loss is thus counted against the sample it was found with.
    const bool lost = primitive->checkAndClearLoss() != 0;
    char value[16];
    std::snprintf(value, sizeof value, "0x%08X", lines);
    summary.update(value, n % kLateEvery == 0, lost);
    if (summary.quiet()) continue;
    // Nanoseconds are shown as milliseconds with three decimals: 3010000 gives 3 and 10, printed
    // as 3.010.
    std::fprintf(out, "  sample %-3u port 0 0x%08X  at %" PRIu64 ".%03" PRIu64 " ms%s\n", n, lines, at / 1000000,
                 at / 1000 % 1000, got == 1 ? "" : " (none)");
    if (lost) {
      std::fprintf(out, "             lost: %s\n",
                   primitive->interruptsUsed() ? "a change came before this one was read (missed)"
                                               : "a second change came before the acknowledge (overflow)");
    }
  }
  // Reached after a failed read too, so stop and uncommit are called either way, undoing start and
  // commit in reverse order.
  tScratchStatus stopping(status);
  primitive->stop(stopping);
  primitive->uncommit(stopping);
  std::fprintf(out, "  %s\n", summary.line(nPlatformHarness::tClock::nowNanoseconds() - origin).c_str());
  if (failed(status)) return hostErrorOf(status, "a change could not be read");
  return {};
}

}  // namespace nVqtess
