/*
 * Keeps the table of rigs a task script can name and the checks that decide whether a row fits the
 * board at hand. A name is looked up to a row, and the row is then tested by the check for its
 * setting: a rig of its own, a driver-loaded bridge board, or a USB board's driver. Each check
 * answers with an empty string for yes or a printable reason for no. The matching check has to
 * come before the row's maker is called, because a row may hold null makers. The remaining
 * functions build the module's class list and turn bytes and status codes into text.
 */
#include "taskRigs.h"

#include "caps/tProductCapsRecord.h"
#include "registry/initializerTable.h"
#include "statusNames.h"

namespace nVqtess {
namespace {

// The kinds of part a rig builds, and the bridge boards that have them.
std::string qtm3AO(const tBoard& board) {
  // The family is tested before the AO record, so a Garnet board is refused here even when its
  // product record lists AO channels.
  if (board.product->familyIs("grnt")) {
    return "it builds a QTM3 AO block, and a Garnet board's AO is its own (rig garnet)";
  }
  return board.product->aoCaps == nullptr ? "it builds AO channels, and the board has none" : "";
}
std::string qtm3AI(const tBoard& board) {
  // The record pointer is tested before its subsystem is read through it; a record without a
  // subsystem counts as no AI. The board must have a product, which is dereferenced unchecked.
  const tProductCapsRecord& p = *board.product;
  return p.aiCaps == nullptr || p.aiCaps->subsystem == nullptr ? "it builds a QTM3 AI block, and the board has no AI"
                                                               : "";
}
std::string onyxScanning(const tBoard& board) {
  return board.product->familyIs("onyx") ? "" : "it builds an Onyx board's scanning front end";
}
std::string garnet(const tBoard& board) {
  return board.product->familyIs("grnt") ? "" : "it builds a Garnet board";
}

// Rows fill the fields of tRigKind by position and omitted trailing ones stay null, so usb-bulk-in
// needs three nullptr entries to reach onUsbDriver. A row's two refusals may differ: ai-scan as a
// rig wants an Onyx board, but on a driver-loaded board any QTM3 AI block will do.
const tRigKind kRigs[] = {
    {"ao-dac", &makeAODacRig,
     "the board's AO channels (two on the simulated board) on a simulated QTM3 AO block, parked as AO_DAC 0, 1, ...",
     &qtm3AO, &loadedAODac, &qtm3AO, &usbAODac},
    {"ao-generation", &makeAOGenerationRig,
     "a simulated QTM3 AO block's output timing controller and FIFO over the out-timer model, parked as AOTiming 0, "
     "on the board's bus",
     &qtm3AO, &loadedAOGeneration, &qtm3AO},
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
    {"cdio", &makeCDIORig,
     "a simulated bridge board with correlated digital I/O: port 0 (32 lines) as ImmedDigPrim 0, shared by lines, the "
     "PFI port as ImmedDigPrim 1, the correlated bundle's write redirector as ImmedDigWriteRedirector 0",
     nullptr, &loadedCDIO},
    {"dio", &makeDIORig,
     "a simulated bridge board's digital blocks with change detection: port 0 as ImmedDigPrim 0, shared by lines, "
     "the PFI port as ImmedDigPrim 1, a redirector straight to port 0 as ImmedDigWriteRedirector 0, the change "
     "detection as ChangeDetectionPrim 0",
     nullptr, &loadedDIO},
    {"ai-scan", &makeAIScanRig,
     "a PCIe-K101's simulated QTM3 AI block: its scanning front end as AIScanningFrontEnd 0 and its input timing "
     "controller over the in-timer model (8 scans of 3 channels) as AITimingController 0; prints the "
     "configuration-FIFO words each step wrote",
     &onyxScanning, &loadedAIScan, &qtm3AI, &usbAIScan},
    {"eeprom", &makeEEPROMRig,
     "a simulated eduLAB (USB) with its flash data store: the tEEPROM facade its calibration subsystem builds, as "
     "tEEPROM 0; prints the tEEPROM operation each code ran and the bytes it read"},
    {"temperature", &makeTemperatureRig,
     "a simulated Quartz USB device: the temperature sensor its calibration subsystem builds, as "
     "TemperatureSensor 0; prints the readings"},
    {"analog-trigger", &makeAnalogTriggerRig,
     "a simulated Quartz USB device's remote analog trigger, as AnalogTrigger 0; prints its six words and whether "
     "they are programmed whenever they change"},
    {"dmm", &makeDMMRig,
     "a simulated eduLAB's multimeter (class 3216), as tDMM 0; prints the configuration bytes sent and each "
     "reading's 11 bytes in hex"},
    {"usb-bulk-in", &makeBulkInRig,
     "a simulated USB board's Braid input timing controller parked as AITimingController 0, three recording bulk "
     "endpoints (the first held by another task) in an interchangeable pool as BraidEndpointManager 0, and the "
     "recording transfer coordinator behind nVqtess::tRecordingCoordinatorSupervisor",
     nullptr, nullptr, nullptr, &usbBulkIn},
    {"usb-bulk-out", &makeBulkOutRig,
     "a simulated USB board's Braid output timing controller parked as AOTiming 0 (virtual clock), with the same "
     "endpoints and coordinator as usb-bulk-in",
     nullptr, nullptr, nullptr, &usbBulkOut},
};

}  // namespace

std::span<const tRigKind> rigKinds() { return kRigs; }

// The match is exact and case-sensitive. The pointer refers to the static table, so it stays valid
// and is not the caller's to free.
const tRigKind* findRigKind(const std::string& name) {
  for (const tRigKind& kind : kRigs)
    if (name == kind.name) return &kind;
  return nullptr;
}

std::string rigRefusal(const tRigKind& kind, const tBoard& board) {
  const std::string rig = std::string("rig ") + kind.name + ": ";
  // Only a bridge board gets as far as the row's own test; the other two buses are settled here
  // without reading the product record.
  switch (boardBus(board)) {
    case tBoardBus::kSimulated: return "";
    case tBoardBus::kUsb: return rig + "it builds a bridge board's part, and a USB board's parts are remote";
    case tBoardBus::kBridge: break;
  }
  // A null refusal means no bridge board is served, the opposite of a null loadedRefusal below.
  if (kind.refusal == nullptr) return rig + "it builds a simulated part the simulated board alone stands for";
  const std::string why = kind.refusal(board);
  // The prefix is added only to a real reason, since any text at all would read as a refusal. For
  // example, garnet on another family gives "rig garnet: it builds a Garnet board".
  return why.empty() ? why : rig + why;
}

std::string loadedRigRefusal(const tRigKind& kind, const tBoard& board) {
  const std::string rig = std::string("rig ") + kind.name + ": ";
  if (kind.onLoadedBoard == nullptr) return rig + "it has no model on a driver-loaded board (see task --rigs)";
  // With no loadedRefusal, as for cdio and dio, every driver-loaded board is accepted.
  const std::string why = kind.loadedRefusal == nullptr ? std::string() : kind.loadedRefusal(board);
  return why.empty() ? why : rig + why;
}

std::string usbDriverRigRefusal(const tRigKind& kind, bool overProgram) {
  const std::string rig = std::string("rig ") + kind.name + ": ";
  // Tested first, so a row without a USB model gets this reason whether or not the device is in
  // this process.
  if (kind.onUsbDriver == nullptr) return rig + "it has no model under a USB board's driver (see task --rigs)";
  // Every model shows what the device in this process saw.
  if (overProgram)
    return rig + "its model sits in the device in this process, not in the simulator program's (run it without --usbsim)";
  return "";
}

std::vector<std::unique_ptr<tClassImplementation>> moduleClasses() {
  std::vector<std::unique_ptr<tClassImplementation>> classes;
  for (const tInitializerEntry& e : staticInitializerTable()) {
    // The table also holds entries of other kinds, which have no class to register. Each call
    // makes new objects, owned by the returned vector.
    if (e.kind != tInitializerKind::kClassRegistration) continue;
    classes.push_back(
        std::make_unique<tClassImplementation>(nVQJEX100::tString(e.name), e.create, e.release, e.token));
  }
  return classes;
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    // The text is empty only before the first byte, so there is no leading or trailing space; no
    // bytes give an empty string.
    if (!text.empty()) text += ' ';
    // High digit first: 0x3A gives 3, then 10, which prints as "3A".
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string codeText(int32_t code) {
  if (code == 0) return "ok";
  const std::string name = statusNameWithAliases(code);
  // A code without a known name prints as its bare number.
  return std::to_string(code) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace nVqtess
