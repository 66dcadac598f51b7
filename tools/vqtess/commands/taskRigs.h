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
#include <vector>

#include "../command.h"
#include "objects/tClass.h"
#include "status/tStatus2.h"
#include "taskHarness.h"

namespace nVqtess {

inline const tGUID kRigBoard{{1, 2, 3, 4}};

class tRig {
 public:
  virtual ~tRig() = default;
  // Parks the rig's primitives (the status says what failed).
  virtual void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) = 0;
  // What the rig prints after the script ran (its decoded traffic).
  virtual void report() {}
};

// Why a rig cannot be built for a bridge board ("" when it can): one per
// kind of part, from the board's family and product record.
using tBoardRefusal = std::string (*)(const tBoard& board);

struct tRigKind {
  const char* name;
  // Builds the rig for context.board, which rigRefusal has let through.
  std::unique_ptr<tRig> (*make)(tContext& context, tStatus2& status);
  const char* meaning;
  // The bridge boards it serves; a row without one builds a part only the
  // simulated board stands for.
  tBoardRefusal refusal = nullptr;
};
std::span<const tRigKind> rigKinds();
const tRigKind* findRigKind(const std::string& name);
// Why the rig cannot serve the board, "" when it can: the simulated board
// stands for every family, a USB board's parts are remote, a bridge board is
// the kind's to decide.
std::string rigRefusal(const tRigKind& kind, const tBoard& board);

// The makers (aoRigs.cpp, aiRigs.cpp).
std::unique_ptr<tRig> makeAODacRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeAOGenerationRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeAITimingRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeGarnetRig(tContext& context, tStatus2& status);
std::unique_ptr<tRig> makeAIHWTSPRig(tContext& context, tStatus2& status);

// The module's classes a script creates by name, each made from its line
// of the static-initializer table (every class the table registers).
std::vector<std::unique_ptr<tClassImplementation>> moduleClasses();

// "ok", or the code with its name ("-50004 (kErrMissingObject)").
std::string codeText(int32_t code);

}  // namespace nVqtess
