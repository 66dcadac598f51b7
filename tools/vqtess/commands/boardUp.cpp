// board-up [--not-ready]: the device of every bridge board in the board
// list, brought up over the bridge model as its driver does it, reported
// (bus, dispatchers, calibration parts, PLL, primitives, transfer sizes)
// and deleted again, with the order it took itself down in.
#include "boardUp.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "harness/clock.h"
#include "primitives/device/tCalSubsystem.h"
#include "status/tStatus2.h"

namespace nVqtess {

namespace {

constexpr const char* kSource = "boardUp";

class tTeardownPrinter final : public iDeviceTeardownObserver {
 public:
  void deleting(const char* part) override { parts.emplace_back(part); }
  std::vector<std::string> parts;
};

const char* yes(bool b) { return b ? "yes" : "no"; }

void report(tBoardRig& rig) {
  tLintelBridgeDevice& d = *rigDevice(rig);
  std::printf("  last step: %s\n", d.lastStep());
  std::printf("  bus: %s", yes(d.qtm3Bus() != nullptr));
  if (d.qtm3Bus() != nullptr) std::printf(" (%" PRIu32 " DMA channels)", d.qtm3Bus()->dmaChannelCount());
  std::printf("\n  transfer sizes: A %" PRIu32 ", B %u\n", d.transferSizeA(), unsigned{d.transferSizeB()});
  std::printf("  post-load flag: %" PRIu32 "\n", rigPostLoadFlag(rig));
  std::printf("  interrupt proxy: %s, top dispatcher: %s\n", yes(d.interruptProxy() != nullptr),
              yes(d.topDispatcher() != nullptr));
  if (d.topDispatcher() != nullptr) {
    std::printf("  dispatcher entries:");
    for (uint32_t w = 0; w < tQTM3InterruptDispatcher::kWordCount; ++w)
      if (d.topDispatcher()->blockDispatcher(w) != nullptr) std::printf(" %" PRIu32, w);
    std::printf("\n");
  }
  tCalSubsystem* cal = d.calibrationSubsystem();
  std::printf("  calibration: %s", yes(cal != nullptr));
  if (cal != nullptr)
    std::printf(" (storage %s, map %s, facade %s, adaptor %s, sensor %s)", yes(cal->storage() != nullptr),
                yes(cal->contentMap() != nullptr), yes(cal->facade() != nullptr), yes(cal->adaptor() != nullptr),
                yes(cal->sensor() != nullptr));
  std::printf("\n  PLL: %s\n", yes(d.pll() != nullptr));
  std::printf("  AO: %s, DIO: %s, change detection: %s, correlated DIO: %s, analog trigger: %s\n",
              yes(d.aoPrimitive() != nullptr), yes(d.dioSubsystem() != nullptr), yes(d.changeDetection() != nullptr),
              yes(d.cdioSubsystem() != nullptr), yes(d.analogTrigger() != nullptr));
}

struct tVirtualClock {
  explicit tVirtualClock(bool on) : _on(on) {
    if (!_on) return;
    nPlatformHarness::tClock::setVirtual(true);
    nPlatformHarness::tClock::setYieldStep(10'000'000);
  }
  ~tVirtualClock() {
    if (_on) nPlatformHarness::tClock::setVirtual(false);
  }
  tVirtualClock(const tVirtualClock&) = delete;
  tVirtualClock& operator=(const tVirtualClock&) = delete;
  bool _on;
};

class tBoardUpCommand final : public tCommand {
 public:
  const char* name() const override { return "board-up"; }
  const char* description() const override {
    return "bring up the device of each bridge board in the board list over the bridge model, report what it "
           "built and tear it down (--not-ready: the board never shows ready)";
  }
  void addOptions(CLI::App& command) override {
    command.add_flag("--not-ready", _notReady, "the board never shows ready: the ready wait runs out");
  }
  tOutcome run(tContext& context) override {
    // A board that never shows ready spends the wait's whole limit; on the
    // stand-in's virtual clock that costs no real time.
    tVirtualClock clock(_notReady);
    uint32_t brought = 0;
    for (const tBoard& board : context.boards.boards()) {
      std::string why;
      tBoardRigPtr rig = makeBoardRig(board, _notReady, why);
      const char* model = board.product != nullptr && board.product->modelName != nullptr ? board.product->modelName
                                                                                          : "?";
      if (!rig) {
        std::printf("%s (%s): skipped, %s\n", board.name.c_str(), model, why.c_str());
        continue;
      }
      tStatus2 status;
      bringUp(*rig, status);
      std::printf("%s (%s), %s device: status %" PRId32 "\n", board.name.c_str(), model, rigFamily(*rig),
                  status.getCode());
      if (rigDevice(*rig) == nullptr) return tOutcome::failed(status, "board " + board.name);
      report(*rig);
      tTeardownPrinter printer;
      rigDevice(*rig)->setTeardownObserver(&printer);
      tearDown(*rig);
      std::printf("  torn down (%zu steps):", printer.parts.size());
      for (const std::string& part : printer.parts) std::printf(" %s;", part.c_str());
      std::printf("\n");
      if (status.isFatal()) return tOutcome::failed(status, "bring-up of board " + board.name);
      ++brought;
    }
    if (brought == 0)
      return tOutcome::notYet(kSource, __LINE__, "no bridge board in the board list");
    return tOutcome::done();
  }

 private:
  bool _notReady = false;
};

tBoardUpCommand gBoardUpCommand;
tCommandRegistration gRegistration(gBoardUpCommand);

}  // namespace
}  // namespace nVqtess
