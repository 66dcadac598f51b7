// The simulated board parts a task script's `rig NAME` step builds: each
// makes its registers (over register windows the --trace option can show),
// builds the primitives a board driver would, and parks them in the task
// harness's pool under the identifiers the scripts name. A rig lives until
// the script's end, after the harness has torn the task down. One row per
// rig in kRigs (taskRigs.cpp); a new rig is one row and one maker.
//
// Every rig parks on the board GUID 00000001-00000002-00000003-00000004.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../command.h"
#include "boardRig.h"
#include "objects/tClass.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "taskHarness.h"

namespace nSim {
class tChangeDetectionModel;
class tOutTimerModel;
}  // namespace nSim

namespace nVqtess {

class tUsbDriverBoard;

inline const tGUID kRigBoard{{1, 2, 3, 4}};

class tRig {
 public:
  virtual ~tRig() = default;
  // Parks the rig's primitives (the status says what failed).
  virtual void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) = 0;
  // What the rig prints after the script ran (its decoded traffic).
  virtual void report() {}
  // What the step that just ended did to the rig's board, as lines to
  // print under it (each begins with seven blanks).
  virtual void stepDetail(std::string&) {}
  // The outside drives the rig's undriven port-0 and PFI lines: false for a
  // rig without such lines; what it did goes into the detail.
  virtual bool driveLines(uint32_t, uint32_t, std::string&) { return false; }
  // What the rig saw a step do, printed under the step's line (empty:
  // nothing): the words a commit wrote, the operation a code ran, the
  // bytes a reading gave.
  virtual std::string afterStep(nTaskHarness::tTaskHarness&, const nTaskHarness::tStep&,
                                const nTaskHarness::tStepResult&) {
    return {};
  }
  // A `cue WHAT [SUP]` step (words: WHAT and its arguments): the rig fires
  // or shows WHAT, with what to print in `detail`; false when WHAT is not
  // the rig's.
  virtual bool cue(const std::vector<std::string>& words, nTaskHarness::tTaskHarness& harness, std::string& detail,
                   tStatus2& status) {
    (void)words, (void)harness, (void)detail, (void)status;
    return false;
  }
};

// Why a rig cannot be built for a bridge board ("" when it can): one per
// kind of part, from the board's family and product record.
using tBoardRefusal = std::string (*)(const tBoard& board);

// On a driver-loaded bridge board the driver built the part: the maker puts
// the part's register models behind the board's window (the board rig's
// bridge model), so the registers the driver's primitives reach behave as
// the part's, and shows what the part saw as the rig would.
using tLoadedPartMaker = std::unique_ptr<tRig> (*)(tContext& context, tBoardRig& board, tStatus2& status);

// Under a USB board's loaded driver the driver built the part over the
// board's device: the maker adds to the in-process device what the part
// needs behind it, and shows what the device saw.
using tUsbPartMaker = std::unique_ptr<tRig> (*)(tContext& context, tUsbDriverBoard& board, tStatus2& status);

struct tRigKind {
  const char* name;
  // Builds the rig for context.board, which rigRefusal has let through.
  std::unique_ptr<tRig> (*make)(tContext& context, tStatus2& status);
  const char* meaning;
  // The bridge boards it serves; a row without one builds a part only the
  // simulated board stands for.
  tBoardRefusal refusal = nullptr;
  // The part's models on a driver-loaded board; a script naming a rig
  // without one is refused there (the rigs build it: task --rigs).
  tLoadedPartMaker onLoadedBoard = nullptr;
  // The driver-loaded boards whose part the models fit; none: every one.
  tBoardRefusal loadedRefusal = nullptr;
  // The part's models under a USB board's loaded driver; a script naming a
  // rig without one is refused there (task --rigs).
  tUsbPartMaker onUsbDriver = nullptr;
};
// A rig its constructor made, or null when the status says it failed.
template <class tMade, class... tArguments>
std::unique_ptr<tRig> madeRig(const tStatus2& status, tArguments&&... arguments) {
  auto rig = std::make_unique<tMade>(std::forward<tArguments>(arguments)...);
  if (failed(status)) return nullptr;
  return rig;
}
std::span<const tRigKind> rigKinds();
const tRigKind* findRigKind(const std::string& name);
// Why the rig cannot serve the board, "" when it can: the simulated board
// stands for every family, a USB board's parts are remote, a bridge board is
// the kind's to decide.
std::string rigRefusal(const tRigKind& kind, const tBoard& board);
// The same on a driver-loaded bridge board: the kind's models must fit the
// board's part.
std::string loadedRigRefusal(const tRigKind& kind, const tBoard& board);
// The same under a USB board's loaded driver; `overProgram`: its device is
// the simulator program's, where no model of this process reaches.
std::string usbDriverRigRefusal(const tRigKind& kind, bool overProgram);

// The makers (aoRigs.cpp, aiRigs.cpp, dioRigs.cpp).
std::unique_ptr<tRig> makeAODacRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeAOGenerationRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeAITimingRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeGarnetRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeAIHWTSPRig(tContext& context, tStatus2& status);
// dioRigs.cpp
std::unique_ptr<tRig> makeCDIORig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeDIORig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeAIScanRig(tContext& context, tStatus2& status);
// A `lines` step on a board with change detection: the outside drives the
// undriven lines, and the detail says whether the masks saw a change
// (`seen`: the changes seen so far).
void driveOutsideLines(nSim::tChangeDetectionModel& changes, size_t& seen, uint32_t port0, uint32_t pfi,
                       std::string& detail);
// What the out-timer's updates put out, the rig's closing line (aoRigs.cpp).
void reportOutTimer(const nSim::tOutTimerModel& timer);
// The PFI terminals the board's tasks took from the harness's routing or
// gave back since `taken` was last brought up to date, as detail lines.
inline constexpr uint32_t kPFITerminals = 16;
void pfiTerminalChanges(nTaskHarness::tTaskHarness& harness, bool (&taken)[kPFITerminals], std::string& detail);
// The board-service rigs (serviceRigs.cpp).
std::unique_ptr<tRig> makeEEPROMRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeTemperatureRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeAnalogTriggerRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeDMMRig(tContext& context, tStatus2& status);

// Bytes as two hex digits each, separated by spaces ("02 31 0D").
std::string hexBytes(const std::vector<uint8_t>& bytes);

// The parts' models on a driver-loaded board (taskLoadedParts.cpp).
std::unique_ptr<tRig> loadedAODac(tContext& context, tBoardRig& board, tStatus2& status);
std::unique_ptr<tRig> loadedAOGeneration(tContext& context, tBoardRig& board, tStatus2& status);
std::unique_ptr<tRig> loadedAIScan(tContext& context, tBoardRig& board, tStatus2& status);
std::unique_ptr<tRig> loadedCDIO(tContext& context, tBoardRig& board, tStatus2& status);
std::unique_ptr<tRig> loadedDIO(tContext& context, tBoardRig& board, tStatus2& status);
// Under a USB board's loaded driver (taskLoadedParts.cpp).
std::unique_ptr<tRig> usbAODac(tContext& context, tUsbDriverBoard& board, tStatus2& status);
std::unique_ptr<tRig> usbAIScan(tContext& context, tUsbDriverBoard& board, tStatus2& status);

// bulkRigs.cpp
std::unique_ptr<tRig> makeBulkInRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeBulkOutRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> usbBulkIn(tContext& context, tUsbDriverBoard& board, tStatus2& status);
std::unique_ptr<tRig> usbBulkOut(tContext& context, tUsbDriverBoard& board, tStatus2& status);

// The module's classes a script creates by name, each made from its line
// of the static-initializer table (every class the table registers).
std::vector<std::unique_ptr<tClassImplementation>> moduleClasses();

// "ok", or the code with its name ("-50004 (kErrMissingObject)").
std::string codeText(int32_t code);

}  // namespace nVqtess
