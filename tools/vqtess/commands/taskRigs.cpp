#include "taskRigs.h"

#include "caps/tProductCapsRecord.h"
#include "registry/initializerTable.h"
#include "statusNames.h"

namespace nVqtess {
namespace {

// The kinds of part a rig builds, and the bridge boards that have them.
std::string qtm3AO(const tBoard& board) {
  if (board.product->familyIs("grnt")) {
    return "it builds a QTM3 AO block, and a Garnet board's AO is its own (rig garnet)";
  }
  return board.product->aoCaps == nullptr ? "it builds AO channels, and the board has none" : "";
}
std::string qtm3AI(const tBoard& board) {
  const tProductCapsRecord& p = *board.product;
  return p.aiCaps == nullptr || p.aiCaps->subsystem == nullptr ? "it builds a QTM3 AI block, and the board has no AI"
                                                               : "";
}
std::string garnet(const tBoard& board) {
  return board.product->familyIs("grnt") ? "" : "it builds a Garnet board";
}

const tRigKind kRigs[] = {
    {"ao-dac", &makeAODacRig,
     "the board's AO channels (two on the simulated board) on a simulated QTM3 AO block, parked as AO_DAC 0, 1, ...",
     &qtm3AO},
    {"ao-generation", &makeAOGenerationRig,
     "a simulated QTM3 AO block's output timing controller and FIFO over the out-timer model, parked as AOTiming 0, "
     "on the board's bus",
     &qtm3AO},
    {"ai-timing", &makeAITimingRig,
     "a simulated QTM3 AI block's input timing controller over the in-timer model (4 scans of 3 channels), parked as "
     "AITimingController 0",
     &qtm3AI},
    {"ai-hwtsp", &makeAIHWTSPRig,
     "a simulated bridge board's stream engine (a record of two 16-bit samples per millisecond) and a QTM3 AI "
     "block's input timing controller, with the single-point input primitive over them parked as "
     "InputHWTSPControllerPrimitive 0",
     &qtm3AI},
    {"garnet", &makeGarnetRig,
     "a simulated Garnet board: its eight AO channels as AO_DAC 0..7, its two banks as AOBank 0 and 1, its "
     "single-point controller as OutputHWTSPControllerPrimitive 0",
     &garnet},
};

}  // namespace

std::span<const tRigKind> rigKinds() { return kRigs; }

const tRigKind* findRigKind(const std::string& name) {
  for (const tRigKind& kind : kRigs)
    if (name == kind.name) return &kind;
  return nullptr;
}

std::string rigRefusal(const tRigKind& kind, const tBoard& board) {
  const std::string rig = std::string("rig ") + kind.name + ": ";
  switch (boardBus(board)) {
    case tBoardBus::kSimulated: return "";
    case tBoardBus::kUsb: return rig + "it builds a bridge board's part, and a USB board's parts are remote";
    case tBoardBus::kBridge: break;
  }
  if (kind.refusal == nullptr) return rig + "it builds a simulated part the simulated board alone stands for";
  const std::string why = kind.refusal(board);
  return why.empty() ? why : rig + why;
}

std::vector<std::unique_ptr<tClassImplementation>> moduleClasses() {
  std::vector<std::unique_ptr<tClassImplementation>> classes;
  for (const tInitializerEntry& e : staticInitializerTable()) {
    if (e.kind != tInitializerKind::kClassRegistration) continue;
    classes.push_back(
        std::make_unique<tClassImplementation>(nVQJEX100::tString(e.name), e.create, e.release, e.token));
  }
  return classes;
}

std::string codeText(int32_t code) {
  if (code == 0) return "ok";
  const std::string name = statusNameWithAliases(code);
  return std::to_string(code) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace nVqtess
