#include "taskRigs.h"

#include "registry/initializerTable.h"
#include "statusNames.h"

namespace nVqtess {
namespace {

const tRigKind kRigs[] = {
    {"ao-dac", &makeAODacRig, "two AO channels of a simulated QTM3 AO block, parked as AO_DAC 0 and 1"},
    {"ao-generation", &makeAOGenerationRig,
     "a simulated QTM3 AO block's output timing controller and FIFO over the out-timer model, parked as AOTiming 0"},
    {"ai-timing", &makeAITimingRig,
     "a simulated QTM3 AI block's input timing controller over the in-timer model (4 scans of 3 channels), parked as "
     "AITimingController 0"},
    {"ai-hwtsp", &makeAIHWTSPRig,
     "a simulated bridge board's stream engine (a record of two 16-bit samples per millisecond) and a QTM3 AI "
     "block's input timing controller, with the single-point input primitive over them parked as "
     "InputHWTSPControllerPrimitive 0"},
    {"garnet", &makeGarnetRig,
     "a simulated Garnet board: its eight AO channels as AO_DAC 0..7, its two banks as AOBank 0 and 1, its "
     "single-point controller as OutputHWTSPControllerPrimitive 0"},
    {"usb-bulk-in", &makeBulkInRig,
     "a simulated USB board's Braid input timing controller parked as AITimingController 0, three recording bulk "
     "endpoints (the first held by another task) in an interchangeable pool as BraidEndpointManager 0, and the "
     "recording transfer coordinator behind nVqtess::tRecordingCoordinatorSupervisor"},
    {"usb-bulk-out", &makeBulkOutRig,
     "a simulated USB board's Braid output timing controller parked as AOTiming 0 (virtual clock), with the same "
     "endpoints and coordinator as usb-bulk-in"},
};

}  // namespace

std::span<const tRigKind> rigKinds() { return kRigs; }

const tRigKind* findRigKind(const std::string& name) {
  for (const tRigKind& kind : kRigs)
    if (name == kind.name) return &kind;
  return nullptr;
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
