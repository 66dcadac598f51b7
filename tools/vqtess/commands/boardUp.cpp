// board-up [--not-ready] [--usbsim ADDRESS]: the device of the board named
// by --board (without it: of every board in the board list), brought up over
// the bridge model or, for a USB board, over the in-process device simulator
// (with --usbsim: over the simulator program serving at ADDRESS), as its
// driver does it, reported (bus, dispatchers, calibration
// parts, PLL, primitives, transfer sizes, what the product record says the
// board has) and deleted again, with the order it took itself down in.
#include "boardUp.h"

#include "boardUpUsb.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "primitives/device/tCalSubsystem.h"
#include "primitives/ao/iMultiAO_DACPrimitive.h"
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
  if (d.aoPrimitive() != nullptr) std::printf("  AO channels: %" PRIu32 "\n", d.aoPrimitive()->channelCount());
}

// What --not-ready did to this board: only the families that wait for
// their board after the bridge (Garnet, Beryl) have a wait to run out.
std::string notReadyEffect(const tBoardRig& rig) {
  const std::string family = rigFamily(rig);
  if (family != "Garnet" && family != "Beryl") {
    return "no effect, " + aBoardOf(rigFamily(rig)) + " has no ready wait";
  }
  return "the ready wait ran out; the device came up with post-load flag " + std::to_string(rigPostLoadFlag(rig)) +
         " (the board is to be loaded again)";
}

// What a user asks of a board first, from its product record.
void reportCapabilities(const tProductCapsRecord& p) {
  std::printf("  has:");
  const tAIFrontEndCaps* frontEnd = p.aiFrontEnd();
  if (p.aiCaps != nullptr && p.aiCaps->subsystem != nullptr) {
    const char* frontEndClass = p.aiCaps->subsystem->frontEndClass;
    std::printf(" AI (");
    if (frontEndClass != nullptr && *frontEndClass != '\0') std::printf("front end %s, ", frontEndClass);
    std::printf("%s", frontEnd != nullptr && frontEnd->ranges != nullptr ? "" : "no range table");
    if (frontEnd != nullptr && frontEnd->ranges != nullptr) {
      uint32_t ranges = 0;
      // The table ends at its entry without a range (a bound keeps a table
      // without one from running on).
      const tAIRangeEntry* e = frontEnd->ranges->entries;
      while (e != nullptr && ranges < 64 && e[ranges].range != nullptr) ++ranges;
      std::printf("%u ranges", ranges);
    }
    std::printf(")");
  } else {
    std::printf(" no AI");
  }
  if (p.aoCaps != nullptr) {
    // A record that does not count its channels still says it has AO.
    if (p.aoCaps->channelCount != 0) std::printf(", %u AO channels", p.aoCaps->channelCount);
    if (p.aoCaps->channelCount == 0) std::printf(", AO");
    if (p.aoCaps->channelsPerBank != 0) std::printf(" (%u channels per bank)", p.aoCaps->channelsPerBank);
  } else {
    std::printf(", no AO");
  }
  if (p.dioPorts != nullptr && p.dioPorts->ports != nullptr) {
    // The list ends at null; a bound keeps one without its end from running on.
    std::string lines;
    uint32_t n = 0;
    for (; n < 16 && p.dioPorts->ports[n] != nullptr; ++n) {
      lines += (n == 0 ? "" : ", ") + std::to_string(p.dioPorts->ports[n]->lineCount);
    }
    std::printf(", %u digital port%s (%s lines)", n, n == 1 ? "" : "s", lines.c_str());
  } else {
    std::printf(", no digital ports");
  }
  std::printf(", %s, %s, %s, %s\n", p.routing != nullptr && p.routing->triggerBus == 0x101 ? "trigger bus" : "no trigger bus",
              p.cdioCaps != nullptr ? "correlated DIO" : "no correlated DIO",
              p.aiCaps != nullptr && p.aiCaps->analogTrigger != nullptr ? "analog trigger" : "no analog trigger",
              p.eeprom != nullptr ? ("calibration store of " + std::to_string(p.eeprom->size) + " bytes").c_str()
                                  : "no calibration store");
}

class tBoardUpCommand final : public tCommand {
 public:
  const char* name() const override { return "board-up"; }
  const char* description() const override {
    return "bring up the device of the board (without --board: of each board in the list) over the bridge "
           "model or, for a USB board, the device simulator (in process, or the simulator program with --usbsim), "
           "report what it built and what the board has, and tear "
           "it down (--not-ready: the board never shows ready)";
  }
  void addOptions(CLI::App& command) override {
    command.add_flag("--not-ready", _notReady, "the board never shows ready: the ready wait runs out");
    command.add_option("--usbsim", _simulator,
                       "bring USB boards up against the simulator program serving at this address (unix:PATH "
                       "or tcp:127.0.0.1:PORT; vqtess-usbsim serve, given the address and the board's model)");
  }
  tOutcome run(tContext& context) override {
    // A board that never shows ready (--not-ready, or a list's board that
    // is never ready or late) spends the wait's whole limit; on the
    // stand-in's virtual clock that costs no real time.
    bool waitsLong = _notReady;
    for (const tBoard& board : context.boards.boards())
      if (!context.boardNamed || &board == context.board) waitsLong |= board.readiness != tBoardReadiness::ready;
    tBringUpClock clock(waitsLong ? 10'000'000 : 0);
    // With --board, that board alone (and one it cannot serve is refused);
    // without, every bridge board of the list.
    if (context.boardNamed) {
      if (isUsbBoard(*context.board)) return bringUpUsb(*context.board);
      std::string why;
      tBoardRigPtr rig = makeBoardRig(*context.board, _notReady, why);
      if (!rig) return refuseBoard(*context.board, name(), "board-up brings up bridge boards only", kSource, __LINE__);
      return bringUpOne(*context.board, std::move(rig));
    }
    uint32_t brought = 0;
    for (const tBoard& board : context.boards.boards()) {
      if (isUsbBoard(board)) {
        const tOutcome outcome = bringUpUsb(board);
        if (outcome.kind() != tOutcome::tKind::kDone) return outcome;
        ++brought;
        continue;
      }
      std::string why;
      tBoardRigPtr rig = makeBoardRig(board, _notReady, why);
      if (!rig) {
        std::printf("%s: skipped, %s\n", boardTitle(board).c_str(), why.c_str());
        continue;
      }
      const tOutcome outcome = bringUpOne(board, std::move(rig));
      if (outcome.kind() != tOutcome::tKind::kDone) return outcome;
      ++brought;
    }
    if (brought == 0)
      return tOutcome::notYet(kSource, __LINE__, "no board in the board list");
    return tOutcome::done();
  }

 private:
  static bool isUsbBoard(const tBoard& board) {
    return board.product != nullptr && board.product->busKind() == kBusKindUSB;
  }
  tOutcome bringUpUsb(const tBoard& board) {
    tStatus2 status;
    if (!bringUpUsbBoard(board, _simulator, status)) return tOutcome::failed(status, "board " + board.name);
    reportCapabilities(*board.product);
    if (status.isFatal()) return tOutcome::failed(status, "bring-up of board " + board.name);
    return tOutcome::done();
  }
  tOutcome bringUpOne(const tBoard& board, tBoardRigPtr rig) {
    tStatus2 status;
    bringUp(*rig, status);
    std::printf("%s, %s device: status %" PRId32 "\n", boardTitle(board).c_str(), rigFamily(*rig),
                status.getCode());
    if (rigDevice(*rig) == nullptr) return tOutcome::failed(status, "board " + board.name);
    if (_notReady) std::printf("  --not-ready: %s\n", notReadyEffect(*rig).c_str());
    report(*rig);
    reportCapabilities(*board.product);
    tTeardownPrinter printer;
    rigDevice(*rig)->setTeardownObserver(&printer);
    tearDown(*rig);
    std::printf("  torn down (%zu steps):", printer.parts.size());
    for (const std::string& part : printer.parts) std::printf(" %s;", part.c_str());
    std::printf("\n");
    if (status.isFatal()) return tOutcome::failed(status, "bring-up of board " + board.name);
    return tOutcome::done();
  }

  bool _notReady = false;
  // Empty: the in-process simulator.
  std::string _simulator;
};

tBoardUpCommand gBoardUpCommand;
tCommandRegistration gRegistration(gBoardUpCommand);

}  // namespace
}  // namespace nVqtess
