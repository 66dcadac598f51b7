// dio [--port 0|1] read MASK | write MASK VALUE | dir MASK in|out, and
// dio watchdog TIMEOUT: the static digital ports and the digital watchdog of
// the board (the simulated board or a bridge board), over the digital
// blocks model, as the board's DIO bundle has them. On a USB board the same
// verbs, expire and changes drive the remote digital bundle over a
// simulated device (dioUsb.h).
#include "dio.h"
#include "dioBlocks.h"
#include "dioChanges.h"
#include "dioUsb.h"

#include <cinttypes>
#include <memory>

#include "../command.h"
#include "caps/tProductCapsRecord.h"
#include "digitalBlocksModel.h"
#include "harness/clock.h"
#include "numbers.h"
#include "primitives/qtm3/dio/tQTM3DIOSubsystem.h"
#include "primitives/qtm3/dio/tQTM3ImmedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3PFIImmedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3WatchdogHardware.h"
#include "primitives/qtm3/dio/tQTM3WatchdogPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tTriggers.h"
#include "status/tStatus2Description.h"
#include "statusNames.h"
#include "support/status.h"

namespace nVqtess {
namespace {

using nSim::tDigitalBlocksModel;
using nVQTESSP100::tQTM3DIOSubsystem;
using nVQTESSP100::tQTM3ImmedDigPrimitive;
using nVQTESSP100::tQTM3PFIImmedDigPrimitive;
using nVQTESSP100::tQTM3WatchdogHardware;
using nVQTESSP100::tQTM3WatchdogPrimitive;
using nVQTESSP100::tWatchdogExpiryEntry;

// Goes with __LINE__ into the statuses and host errors raised here, so a reported error points
// back to the place that set it.
constexpr const char* kSource = "dio";

// runDio and the command both clamp the product record's line count to this. Four groups of eight
// lines then cover port 0, and a 32-bit mask can name each line.
constexpr uint32_t kMaxPort0Lines = 32;
constexpr uint32_t kPfiLines = 16;
// What the simulated world drives on the lines the board does not.
constexpr uint32_t kPort0Outside = 0xA5A5A5A5u;
// Must fit 16 bits, because it is cast to uint16_t before it reaches the model.
constexpr uint32_t kPfiOutside = 0x5AA5u;
// One watchdog count. The model is built with it and runWatchdog multiplies the timeout by it, so
// the two agree on when the watchdog runs out. printDioReport and the TIMEOUT help text say "1 us"
// in words, so a change here has to be made there as well.
constexpr uint64_t kCountNanoseconds = 1000;
constexpr tDigitalBlocksModel::tOptions kBlockOptions{kCountNanoseconds, tDigitalBlocksModel::tStateView::actual};
// The longest number argument looked at ("0xFFFFFFFF" is ten characters).
constexpr size_t kMaxNumberText = 16;

// Gives a mask of the low `count` bits: 0 gives 0, 8 gives 0xFF. 32 and above is a separate case
// because shifting a 32-bit value by 32 is undefined in C++.
constexpr uint32_t linesMask(uint32_t count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1; }

// True when the status holds no error; else the report takes it.
bool good(const tStatus2& status, tDioReport& report, const char* what) {
  // Callers return as soon as this answers false, so the report keeps the first failure together
  // with whatever was gathered before it. A non-zero failure.code is later the sign, for the
  // printer and the command alike, that the run failed.
  if (!failed(status)) return true;
  tDioFailure& failure = report.failure;
  failure.code = status.getCode();
  failure.what = what;
  // A status may carry a code without an implementation; component, file and line then keep their
  // defaults. The null tests are needed because a std::string must not be assigned from a null
  // pointer.
  if (const iStatus2Implementation* impl = status.getImplementation()) {
    failure.component = impl->getComponent() != nullptr ? impl->getComponent() : "";
    failure.file = impl->getFile() != nullptr ? impl->getFile() : "";
    failure.line = impl->getLine();
  }
  return false;
}

// Report item 1 of a status's description: the device a refusal names.
std::string describedDevice(const tStatus2& status) {
  // Takes the text behind the first "1=" in the description, at most kTextLength characters;
  // substr stops by itself at the end of a shorter text. A status with no description or no such
  // item gives an empty string, which the printer shows as "not named".
  const iStatus2Implementation* impl = status.getImplementation();
  if (impl == nullptr || impl->getDescription() == nullptr) return "";
  const std::string text = impl->getDescription();
  const size_t at = text.find("1=");
  return at == std::string::npos ? "" : text.substr(at + 2, tGUIDReportable::kTextLength);
}

// The board's DIO bundle over its digital blocks, built from its product
// record as the board device builds it, with the general dispatcher the
// device hands it: port 0, the PFI port and the digital watchdog with both
// ports as its targets, the watchdog reset.
struct tDioBundle {
  // Does nothing when the status has already failed. A null pointer that comes without an error is
  // turned into kErrOutOfMemory, so a status without error after construction means that both
  // members are set and callers need no null tests of their own.
  tDioBundle(tBoardBlocks& board, const tDioRequest& request, tStatus2& status) {
    if (failed(status)) return;
    general.reset(new tQTM3GeneralInterruptDispatcher(board.services.get(), status));
    if (!general && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    // The subsystem receives raw pointers to the dispatcher and to the board's blocks. The
    // dispatcher therefore has to exist first, and the board must outlive the bundle; both run
    // functions ensure that by declaring the board before the bundle.
    dio.reset(new tQTM3DIOSubsystem(general.get(), board.inputs.get(), board.outputs.get(), board.triggers.get(),
                                    board.services.get(), request.product, request.device, 1, status));
    if (!dio && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  }
  // The subsystem goes first because it was given a pointer to the dispatcher. The member order
  // would lead to the same sequence; keep both in step when adding a member.
  ~tDioBundle() {
    dio.reset();
    general.reset();
  }
  tDioBundle(const tDioBundle&) = delete;
  tDioBundle& operator=(const tDioBundle&) = delete;

  tModulePtr<tQTM3GeneralInterruptDispatcher> general;
  tModulePtr<tQTM3DIOSubsystem> dio;
};

// Cuts the model's view down to the lines the board has, so that a port with 8 lines never shows
// levels above bit 7.
tDioLines port0Lines(const tDigitalBlocksModel& model, uint32_t mask) {
  return {model.port0Levels() & mask, model.port0Driven() & mask};
}
tDioLines pfiLines(const tDigitalBlocksModel& model) { return {model.pfiLevels(), model.pfiDriven()}; }

// Serves read, write and direction on either port. The board and its model are local, so each call
// starts from fresh blocks and a value written by one run is not there for the next to read. Every
// step passes through good(), and the first error ends the run.
void runPort(tDioReport& report, tRegisterTraffic& traffic) {
  const tDioRequest& request = report.request;
  tBoardBlocks board(traffic, kBlockOptions);
  if (!good(board.status, report, "the digital blocks could not be built")) return;
  tStatus2 status;
  tDioBundle bundle(board, request, status);
  if (!good(status, report, "the board's DIO bundle could not be built")) return;
  tQTM3ImmedDigPrimitive* port0 = bundle.dio->getPort0();
  tQTM3PFIImmedDigPrimitive* pfi = bundle.dio->getPFIPort();
  // Both ports are driven through their common interface. The cast on one arm is needed because
  // the conditional operator finds no common type for pointers to two different derived classes.
  nVQHUQ100::iImmedDigPrim* port = request.port == 0 ? static_cast<nVQHUQ100::iImmedDigPrim*>(port0) : pfi;

  const uint32_t mask = linesMask(report.lineCount);
  // The outside levels are set before the reset and before any read, so input lines have a known
  // pattern to show. The report keeps only the part that falls on existing lines: with 8 lines on
  // port 0, 0xA5A5A5A5 becomes 0xA5.
  board.model.setPort0External(kPort0Outside);
  board.model.setPfiExternal(static_cast<uint16_t>(kPfiOutside));
  report.outside = (request.port == 0 ? kPort0Outside : kPfiOutside) & mask;
  // No line records are passed, unlike in runWatchdog, so the lines start as inputs and only the
  // requested operation changes that.
  port->resetLines(nullptr, 0, status);
  if (!good(status, report, "the lines could not be reset")) return;
  switch (request.operation) {
    case tDioOperation::read:
      port->readLines(request.mask, &report.value, status);
      if (!good(status, report, "the lines could not be read")) return;
      break;
    case tDioOperation::write:
      // The direction is set first and checked on its own: if the lines cannot become outputs, the
      // run ends before any value is written.
      port->setLineKind(request.mask, nVQHUQ100::kLineKindOutput, status);
      if (!good(status, report, "the lines could not be made outputs")) return;
      port->writeLines(request.mask, request.value, status);
      if (!good(status, report, "the lines could not be written")) return;
      break;
    case tDioOperation::direction:
      port->setLineKind(request.mask, request.output ? nVQHUQ100::kLineKindOutput : nVQHUQ100::kLineKindInput, status);
      if (!good(status, report, "the lines' direction could not be set")) return;
      break;
    // runDio sends this operation to runWatchdog, so it does not arrive here; the case keeps the
    // switch complete over the enumeration.
    case tDioOperation::watchdog:
      break;
  }
  // The two results come from different sides: `outputs` is what the primitive believes it has
  // enabled, `lines` is what the model sees on the pins. Comparing them shows whether the register
  // writes had the intended effect.
  report.outputs = (request.port == 0 ? port0->outputEnableMask() : pfi->directionMask()) & mask;
  report.lines = request.port == 0 ? port0Lines(board.model, mask) : pfiLines(board.model);
}

// Plays one full watchdog cycle: set up lines, arm, let the time run out, try a write and an
// enable while expired, clear, and read the lines again. The snapshots depend on this order, since
// each one records a state that the next step changes.
void runWatchdog(tDioReport& report, tRegisterTraffic& traffic) {
  const tDioRequest& request = report.request;
  // Declared first so that it is destroyed last and the virtual clock covers the whole life of the
  // board and the bundle.
  nPlatformHarness::tVirtualClockScope virtualClock;
  tBoardBlocks board(traffic, kBlockOptions);
  if (!good(board.status, report, "the digital blocks could not be built")) return;
  const uint32_t lines0 = report.lineCount;
  // Rounds up to groups of eight lines: 8 lines give 1, 12 give 2, 32 give 4. The number also
  // fixes where the PFI entries begin in the expiry table.
  const uint32_t groups0 = (lines0 + 7) / 8;
  tStatus2 status;
  tDioBundle bundle(board, request, status);
  if (!good(status, report, "the board's DIO bundle could not be built")) return;
  tQTM3GeneralInterruptDispatcher* dispatcher = bundle.general.get();
  tQTM3ImmedDigPrimitive* port0 = bundle.dio->getPort0();
  tQTM3PFIImmedDigPrimitive* pfi = bundle.dio->getPFIPort();
  tQTM3WatchdogPrimitive* primitive = bundle.dio->getWatchdogPrimitive();
  tQTM3WatchdogInterruptHandler* handler = bundle.dio->getQTM3WatchdogInterruptHandler();
  // Has to be in place before arming, so that the interrupt of the expiry finds the dispatcher.
  // Dispatching uses a status of its own, which keeps its outcome out of the main sequence, and
  // `raised` counts each interrupt whatever the dispatch reported.
  board.model.onWatchdogInterrupt([&](uint32_t word) {
    tStatus2 dispatched;
    dispatcher->dispatch(word, dispatched);
    ++report.raised;
  });

  // The lines: port 0's first eight outputs at 0x5A, PFI 0..3 outputs at 0xF.
  board.model.setPort0External(kPort0Outside);
  board.model.setPfiExternal(static_cast<uint16_t>(kPfiOutside));
  const uint32_t mask0 = linesMask(lines0);
  // In the second field a clear bit marks an output: ~0xFF leaves bits 0 to 7 clear, and 0x5A is
  // their value. The records only point at the groups, so the groups must live until resetLines
  // has returned.
  const nVQHUQ100::tLineStateGroup port0Group{1, ~0xFFu, 0x5A};
  const nVQHUQ100::tLineStateRecord port0Record{&port0Group, 1};
  const nVQHUQ100::tLineStateGroup pfiGroups[2] = {{1, 0xF0, 0x0F}, {1, 0xFF, 0}};
  const nVQHUQ100::tLineStateRecord pfiRecord{pfiGroups, 2};
  // The bundle reset the watchdog when it was built, as on the board.
  port0->resetLines(&port0Record, 1, status);
  pfi->resetLines(&pfiRecord, 1, status);
  if (!good(status, report, "the lines could not be reset")) return;

  // The expiry table: port 0 lines 0 and 1 tristated, 2 high, 3 low; PFI 0
  // tristated, PFI 1 high.
  tWatchdogExpiryEntry table[tQTM3WatchdogHardware::kMaxPort0Groups + tQTM3WatchdogHardware::kPfiGroups] = {};
  table[0].participating = 0x0F;
  table[0].tristated = 0x03;
  table[0].driven = 0x0C;
  table[0].driveHigh = 0x04;
  // The PFI entries follow directly after the port 0 groups in use: index 1 with 8 lines, index 4
  // with 32. The array is sized for the largest port and zeroed, so groups that are not filled in
  // take no part.
  tWatchdogExpiryEntry& pfiEntry = table[groups0];
  pfiEntry.participating = 0x03;
  pfiEntry.tristated = 0x01;
  pfiEntry.driven = 0x02;
  pfiEntry.driveHigh = 0x02;
  const uint32_t entries = groups0 + tQTM3WatchdogHardware::kPfiGroups;
  // The handler is attached and enabled before arming so that it is ready when the watchdog runs
  // out. The primitive and the handler must be given the same table and entry count. All eight
  // calls report into one status, which is checked once after arm().
  handler->attach(status);
  handler->enable(status);
  primitive->writeExpiryStates(table, entries, status);
  handler->configure(table, entries, status);
  primitive->setTimeout(request.timeout, status);
  primitive->setEnabled(1, status);
  primitive->setTimerParameter(0, status);
  primitive->arm(status);
  if (!good(status, report, "the watchdog could not be armed")) return;

  // Runs out exactly at its timeout.
  const uint64_t timeout = uint64_t{request.timeout} * kCountNanoseconds;
  // Tests the exact moment in two steps. A timeout of 5 counts is 5000 ns: advancing 4999 ns must
  // not trigger the watchdog, and the next 1 ns must. A timeout of 0 skips the first step and
  // advances by 0, which also avoids an unsigned wrap in timeout - 1.
  const bool early = timeout > 0 && board.model.advance(timeout - 1);
  report.ranOut = !early && board.model.advance(timeout > 0 ? 1 : 0);
  report.ranOutAfterNanoseconds = timeout;
  report.stateAtExpiry = board.model.watchdogState();
  // Missing the moment is no error to the calls above, so a status is made here for good() to
  // record. Its answer is not needed, since it can only be false.
  if (!report.ranOut) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    good(status, report, early ? "the watchdog ran out before its timeout" : "the watchdog did not run out");
    return;
  }
  // Taken before the expiry is cleared below, because clearing it changes what the primitive and
  // the lines show.
  report.expired = primitive->isExpired(status);
  report.port0Expired = port0Lines(board.model, mask0);
  report.pfiExpired = pfiLines(board.model);

  // This write is expected to be refused while the watchdog is expired. It has its own status so
  // that the refusal becomes a result in the report and does not end the run as a failure.
  tStatus2 refused;
  port0->writeLines(0x04, 0, refused);
  report.refusedCode = refused.getCode();
  report.refusedDevice = describedDevice(refused);
  tStatus2 enable;
  report.enableAnswer = primitive->setEnabled(1, enable);

  // Clears the expiry. What follows is the second set of snapshots, to be compared with the first:
  // the levels, and which lines are still outputs or locked.
  handler->rearm(status);
  if (!good(status, report, "the expiry could not be cleared")) return;
  report.port0Cleared = port0Lines(board.model, mask0);
  report.pfiCleared = pfiLines(board.model);
  report.port0Outputs = port0->outputEnableMask() & mask0;
  report.port0Locked = port0->lockedMask();
  report.pfiOutputs = pfi->directionMask();
  report.pfiLocked = pfi->lockedMask();
  // Lists the commands in the order the model logged them, marking those it did not accept. The
  // names are copied into strings because the model is gone once this function returns.
  for (const tDigitalBlocksModel::tCommandEntry& entry : board.model.commands()) {
    report.commands.push_back(std::string(tDigitalBlocksModel::commandName(entry.command)) +
                              (entry.taken ? "" : " (not taken)"));
  }
  handler->detach(status);
}

}  // namespace

// Prints nothing and hands failures back inside the report. The line count is clamped here too, so
// a caller other than the command cannot exceed a 32-bit port. The watchdog run counts port 0's
// lines whatever port was asked for, as it uses both ports.
tDioReport runDio(const tDioRequest& request, tRegisterTraffic& traffic) {
  tDioReport report;
  report.request = request;
  const uint32_t lines0 = request.port0Lines < kMaxPort0Lines ? request.port0Lines : kMaxPort0Lines;
  report.lineCount = request.operation == tDioOperation::watchdog || request.port == 0 ? lines0 : kPfiLines;
  if (request.operation == tDioOperation::watchdog) {
    runWatchdog(report, traffic);
  } else {
    runPort(report, traffic);
  }
  return report;
}

// Prints as far as the run got, judging by failure.code and ranOut, so that fields which were
// never filled are not shown as results.
void printDioReport(const tDioReport& r, FILE* out) {
  const tDioRequest& q = r.request;
  if (q.operation == tDioOperation::watchdog) {
    std::fprintf(out, "dio watchdog: port 0 (%u lines) and the PFI port of %s, timeout %u counts of 1 us\n",
                 r.lineCount, q.board.c_str(), q.timeout);
    std::fprintf(out, "  lines          port 0 lines 0..7 outputs at 0x5A, PFI 0..3 outputs at 0xF\n");
    std::fprintf(out, "  expiry states  port 0: 0, 1 tristated, 2 high, 3 low; PFI: 0 tristated, 1 high\n");
    // A failure before the expiry leaves only the three setup lines. One that came after it, while
    // clearing, still shows the expiry results and stops at the next test of failure.code.
    if (r.failure.code != 0 && !r.ranOut) return;
    std::fprintf(out, "  ran out        after %" PRIu64 " us: state %u, %u interrupt(s), expired %u\n",
                 r.ranOutAfterNanoseconds / 1000, r.stateAtExpiry, r.raised, r.expired);
    std::fprintf(out, "  at expiry      port 0 levels 0x%08X driven 0x%08X; PFI levels 0x%04X driven 0x%04X\n",
                 r.port0Expired.levels, r.port0Expired.driven, r.pfiExpired.levels, r.pfiExpired.driven);
    const std::string name = statusNameWithAliases(r.refusedCode);
    std::fprintf(out, "  write line 2   refused: status %d (%s), device %s\n", r.refusedCode,
                 !name.empty() ? name.c_str() : "unnamed",
                 r.refusedDevice.empty() ? "not named" : r.refusedDevice.c_str());
    std::fprintf(out, "  enable         answered %u (an expiry is pending; nothing written)\n", r.enableAnswer);
    if (r.failure.code != 0) return;
    std::fprintf(out, "  cleared        port 0 levels 0x%08X driven 0x%08X, outputs 0x%08X, locked 0x%08X\n",
                 r.port0Cleared.levels, r.port0Cleared.driven, r.port0Outputs, r.port0Locked);
    std::fprintf(out, "                 PFI levels 0x%04X driven 0x%04X, outputs 0x%04X, locked 0x%04X\n",
                 r.pfiCleared.levels, r.pfiCleared.driven, r.pfiOutputs, r.pfiLocked);
    std::fprintf(out, "  commands      ");
    for (const std::string& command : r.commands) std::fprintf(out, " %s;", command.c_str());
    std::fprintf(out, "\n");
    return;
  }
  // Hex width for the "%0*X" formats: 8 digits for 32 lines, 4 for the 16 PFI lines. Each such
  // format consumes two arguments, the width and then the value.
  const int digits = q.port == 0 ? 8 : 4;
  std::fprintf(out, "dio: port %u (%s, %u lines) of %s\n", q.port, q.port == 0 ? "DI/DO" : "PFI", r.lineCount,
               q.board.c_str());
  if (r.failure.code != 0) return;
  std::fprintf(out, "  reset          every line an input; the outside drives 0x%0*X\n", digits, r.outside);
  switch (q.operation) {
    case tDioOperation::read:
      std::fprintf(out, "  read           0x%0*X -> 0x%0*X\n", digits, q.mask, digits, r.value);
      break;
    case tDioOperation::write:
      std::fprintf(out, "  outputs        0x%0*X\n", digits, q.mask);
      // Shows only the value bits that MASK selects: mask 0x0F with value 0xF3 prints 0x03.
      std::fprintf(out, "  write          0x%0*X := 0x%0*X\n", digits, q.mask, digits, q.value & q.mask);
      break;
    case tDioOperation::direction:
      std::fprintf(out, "  direction      0x%0*X %s\n", digits, q.mask, q.output ? "out" : "in");
      break;
    case tDioOperation::watchdog:
      break;
  }
  std::fprintf(out, "  lines now      levels 0x%0*X, driven 0x%0*X, outputs 0x%0*X\n", digits, r.lines.levels, digits,
               r.lines.driven, digits, r.outputs);
}

namespace {

// The parser fills the members and run() turns them into a request. Masks, values and timeouts
// stay text until then, because their limits depend on the selected board and port, which number()
// checks.
class tDioCommand final : public tCommand {
 public:
  const char* name() const override { return "dio"; }
  const char* description() const override {
    return "the static digital ports and the watchdog of the board: read MASK, write MASK VALUE, "
           "dir MASK in|out (--port 0|1), watchdog TIMEOUT, changes; on a USB board also expire";
  }

  void addOptions(CLI::App& command) override {
    // Lets an option be written after a subcommand and still reach the level that defines it, as
    // in "dio read 0x0F --port 1". The subcommands get the same setting at the end of this method.
    command.fallthrough();
    // Exactly one verb is required, so run() may treat "neither write nor dir" as read. It also
    // lets the three verbs that take MASK share one member.
    command.require_subcommand(1);
    addNumber(command, "--port", _port, 0, 1, "0: port 0 (DI/DO), 1: the PFI port");
    _read = command.add_subcommand("read", "read the lines of MASK");
    _read->add_option("MASK", _mask, "the lines")->required();
    _write = command.add_subcommand("write", "make the lines of MASK outputs and write VALUE to them");
    _write->add_option("MASK", _mask, "the lines")->required();
    _write->add_option("VALUE", _value, "their value")->required();
    _direction = command.add_subcommand("dir", "make the lines of MASK inputs or outputs");
    _direction->add_option("MASK", _mask, "the lines")->required();
    _direction->add_option("DIRECTION", _directionText, "in or out")->required()->check(CLI::IsMember({"in", "out"}));
    _watchdog = command.add_subcommand("watchdog", "arm the watchdog, let it run out, show the lines, clear it");
    _watchdog->add_option("TIMEOUT", _timeout, "the timeout in counts of 1 us")->required();
    _expire = command.add_subcommand("expire", "a USB board: let its watchdog expire, show the event, clear it");
    _changes = command.add_subcommand("changes", "detect changes of port-0 lines the line generator toggles");
    _changes->add_option("--rising", _rising, "rising-edge mask")->required();
    _changes->add_option("--falling", _falling, "falling-edge mask");
    addNumber(*_changes, "--mode", _mode, 0, 3, "the wait mode");
    addNumber(*_changes, "--count", _count, 0, 1000, "samples to read")->required();
    for (CLI::App* sub : {_read, _write, _direction, _watchdog, _expire, _changes}) sub->fallthrough();
  }

  // The bus is looked at first because USB boards take another path for every verb. Argument
  // errors come back as refused, before anything has run; errors during a run come back as failed,
  // with the board's name added.
  tOutcome run(tContext& context) override {
    // A USB board's digital lines are remote: its own bundle drives them.
    if (boardBus(*context.board) == tBoardBus::kUsb) return runUsb(context);
    if (_expire->parsed()) {
      return refuseBoard(*context.board, name(), "expire lets a USB board's remote watchdog run out", kSource,
                         __LINE__);
    }
    tDioRequest request;
    request.board = boardTitle(*context.board);
    request.port = _port;
    // Any link of this chain may be missing from a product record; the request then keeps its
    // default line count.
    if (context.board->product != nullptr && context.board->product->dioPorts != nullptr &&
        context.board->product->dioPorts->ports != nullptr && context.board->product->dioPorts->ports[0] != nullptr) {
      request.port0Lines = context.board->product->dioPorts->ports[0]->lineCount;
    }
    if (request.port0Lines > kMaxPort0Lines) request.port0Lines = kMaxPort0Lines;
    request.device = tGUID{{context.board->serial, 0, 0, context.board->node}};
    request.product = context.board->product;
    // The limit for MASK and VALUE: with 8 lines on port 0 it is 0xFF, so a mask of 0x100 is
    // refused before the board is built.
    const uint32_t lines = linesMask(request.port == 0 ? request.port0Lines : kPfiLines);
    tHostError error;
    // Change detection has its own request and runner, which prints its own output. Its edge masks
    // are held only to 32 bits, not to the port's line count, and --falling may be left out.
    if (_changes->parsed()) {
      tDioChangesRequest changes;
      changes.mode = _mode;
      changes.count = _count;
      if (!number(_rising, "--rising", 0xFFFFFFFFu, changes.rising, error)) return tOutcome::refused(error);
      if (!_falling.empty() && !number(_falling, "--falling", 0xFFFFFFFFu, changes.falling, error)) {
        return tOutcome::refused(error);
      }
      changes.quiet = context.quiet;
      tHostError failure = runDioChanges(changes, context.traffic, stdout);
      if (failure.isSet()) {
        failure.what += " on board " + context.board->name;
        return tOutcome::failed(std::move(failure));
      }
      return tOutcome::done();
    }
    if (_watchdog->parsed()) {
      request.operation = tDioOperation::watchdog;
      if (!number(_timeout, "TIMEOUT", 0xFFFFFFFFu, request.timeout, error)) return tOutcome::refused(error);
    } else {
      request.operation = _write->parsed()       ? tDioOperation::write
                          : _direction->parsed() ? tDioOperation::direction
                                                 : tDioOperation::read;
      if (!number(_mask, "MASK", lines, request.mask, error)) return tOutcome::refused(error);
      if (_write->parsed() && !number(_value, "VALUE", lines, request.value, error)) return tOutcome::refused(error);
      request.output = _directionText == "out";
    }
    tDioReport report = runDio(request, context.traffic);
    // Printed before the failure is examined, so the user sees how far the run came as well as the
    // error.
    printDioReport(report, stdout);
    if (report.failure.code != 0) {
      tHostError failure;
      failure.code = report.failure.code;
      failure.source = sourceText(report.failure.component.c_str(), report.failure.file.c_str(), report.failure.line);
      failure.what = report.failure.what + " on board " + context.board->name;
      return tOutcome::failed(std::move(failure));
    }
    return tOutcome::done();
  }

 private:
  // The USB counterpart of run(), with a separate request type and a runner that prints for
  // itself. MASK and VALUE are checked here only for being 32-bit numbers, not against the port's
  // line count.
  tOutcome runUsb(tContext& context) {
    tUsbDioRequest request;
    request.board = boardTitle(*context.board);
    request.port = _port;
    request.product = context.board->product;
    tHostError error;
    if (_changes->parsed()) {
      request.operation = tUsbDioOperation::changes;
      request.count = _count;
      if (!number(_rising, "--rising", 0xFFFFFFFFu, request.rising, error)) return tOutcome::refused(error);
      if (!_falling.empty() && !number(_falling, "--falling", 0xFFFFFFFFu, request.falling, error)) {
        return tOutcome::refused(error);
      }
    } else if (_watchdog->parsed()) {
      request.operation = tUsbDioOperation::watchdog;
      if (!number(_timeout, "TIMEOUT", 0xFFFFFFFFu, request.timeout, error)) return tOutcome::refused(error);
    } else if (_expire->parsed()) {
      request.operation = tUsbDioOperation::expire;
    } else {
      request.operation = _write->parsed()       ? tUsbDioOperation::write
                          : _direction->parsed() ? tUsbDioOperation::direction
                                                 : tUsbDioOperation::read;
      if (!number(_mask, "MASK", 0xFFFFFFFFu, request.mask, error)) return tOutcome::refused(error);
      if (_write->parsed() && !number(_value, "VALUE", 0xFFFFFFFFu, request.value, error)) {
        return tOutcome::refused(error);
      }
      request.output = _directionText == "out";
    }
    tHostError failure = runUsbDio(request, stdout);
    if (failure.isSet()) {
      failure.what += " on board " + context.board->name;
      return tOutcome::failed(std::move(failure));
    }
    return tOutcome::done();
  }

  // A number argument within `limit` (its bits must all be in it); the
  // text is looked at only up to its cap.
  static bool number(const std::string& text, const char* what, uint32_t limit, uint32_t& value, tHostError& error) {
    // The length is tested first, so an overlong text is never handed to the parser.
    if (text.size() > kMaxNumberText || !parseU32(text, value)) {
      error = hostError(kErrInvalidArgument, kSource, __LINE__,
                        std::string(what) + " " + quoteText(text) + " is not a 32-bit number");
      return false;
    }
    // Compares bits, not size: with limit 0xFF, 0x1F0 leaves 0x100 and is refused, while 0 passes.
    // `value` has already been overwritten at this point, so callers must not use it after a false
    // answer.
    if ((value & ~limit) != 0) {
      char bounds[64];
      std::snprintf(bounds, sizeof bounds, "0x%X", limit);
      error =
          hostError(kErrValueTooLarge, kSource, __LINE__,
                    std::string(what) + " " + quoteText(text) + " reaches beyond the port's lines (" + bounds + ")");
      return false;
    }
    return true;
  }

  uint32_t _port = 0;
  std::string _mask;
  std::string _value;
  std::string _directionText;
  std::string _timeout;
  CLI::App* _read = nullptr;
  CLI::App* _write = nullptr;
  CLI::App* _direction = nullptr;
  CLI::App* _watchdog = nullptr;
  CLI::App* _expire = nullptr;
  CLI::App* _changes = nullptr;
  std::string _rising;
  std::string _falling;
  uint32_t _mode = 0;
  uint32_t _count = 0;
};

// Must stay above the registration, which takes it by reference: objects in one source file are
// initialised in the order they are defined.
tDioCommand gDioCommand;
tCommandRegistration gRegistration(gDioCommand);

}  // namespace
}  // namespace nVqtess
