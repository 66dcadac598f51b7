// products: the capability list, one product a line; --long adds the
// values that vary between products, read from the records themselves;
// products MODEL shows one record: first what a user asks first (AI
// channels and ranges, AO, digital lines, counters, triggers, calibration
// store), then every inner table decoded.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "../command.h"
#include "caps/tCapsList.h"
#include "support/statusCodes.h"

namespace nVqtess {
namespace {

// Prints the capability records in three depths: a short table, a wide table, and one product in
// full. run() picks the depth from the MODEL argument and the --long flag, and the tables walk
// tCapsList::records() directly while a single product is first found by name. Small helpers turn
// tags, ranges and class names into text and follow the records' nested pointers, giving a neutral
// value such as 0, "-" or "none" where a link is null. The records are only read, and the output
// goes straight to stdout.
constexpr const char* kSource = "products";

std::string fourCharacters(uint32_t tag) {
  std::string text;
  // Goes from the high byte to the low one, so 0x41424344 reads "ABCD". The mask drops the higher
  // bytes left by the shift: at shift 16 the value is 0x4142, and 0x42 is kept.
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>((tag >> shift) & 0xFF));
  return text;
}

// The quotes keep an empty string visible and distinct from a null pointer, which must not reach
// the std::string constructor.
std::string text(const char* value) { return value == nullptr ? "(null)" : "\"" + std::string(value) + "\""; }

// The class name without its namespace: "nVQTESSP100::tOnyx..." -> "tOnyx...".
std::string shortClass(const char* name) {
  // A null name becomes "-" here, so callers can print the result without a check of their own.
  if (name == nullptr) return "-";
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

// Used where the full family name reads better than the raw tag; a tag outside these five gives
// "?" instead of an error.
const char* familyName(const tProductCapsRecord& r) {
  if (r.familyIs("onyx")) return "Onyx";
  if (r.familyIs("qrtz")) return "Quartz";
  if (r.familyIs("jspr")) return "Jasper";
  if (r.familyIs("grnt")) return "Garnet";
  if (r.familyIs("bryl")) return "Beryl";
  return "?";
}

// "10 V", "200 mV", or mantissa and power of ten for anything else.
std::string physical(const tPhysicalValue& value) {
  // Unit 1 is the only one with a symbol. Mantissa 200 with exponent -3 gives "200 mV", and
  // mantissa 5 with exponent -1 falls through to "5e-1 V".
  const char* unit = value.unit == 1 ? "V" : "?";
  if (value.exponent == 0) return std::to_string(value.mantissa) + " " + unit;
  if (value.exponent == -3) return std::to_string(value.mantissa) + " m" + unit;
  return std::to_string(value.mantissa) + "e" + std::to_string(value.exponent) + " " + unit;
}
std::string range(const tPhysicalValueRange& r) {
  // Symmetry is judged field by field, not by value: -10 and 10 with equal exponents give "+-10
  // V", while -1 with exponent 0 against 1000 with exponent -3 is printed as a pair, "-1 V..1000
  // mV".
  if (r.low.mantissa == -r.high.mantissa && r.low.exponent == r.high.exponent && r.low.unit == r.high.unit)
    return "+-" + physical(r.high);
  return physical(r.low) + ".." + physical(r.high);
}

const tAIRangeEntry* rangeEntries(const tProductCapsRecord& r) {
  const tAIFrontEndCaps* fe = r.aiFrontEnd();
  // Null stands for a break anywhere along the chain. The loops over the entries test for it, so a
  // product without ranges simply yields no passes.
  return fe != nullptr && fe->ranges != nullptr ? fe->ranges->entries : nullptr;
}
std::string rangeList(const tProductCapsRecord& r) {
  std::string list;
  // The table carries no count: it ends at the first entry whose range pointer is null, so a new
  // table must keep that closing entry. Two entries of 10 V and 5 V either way give "+-10 V, +-5
  // V".
  for (const tAIRangeEntry* e = rangeEntries(r); e != nullptr && e->range != nullptr; ++e)
    list += (list.empty() ? "" : ", ") + range(*e->range);
  return list.empty() ? "none" : list;
}

uint32_t aiChannels(const tProductCapsRecord& r) {
  const tAIFrontEndCaps* fe = r.aiFrontEnd();
  // Word 7 of the front end is the one printRecord labels "channels"; without a front end the
  // count is 0.
  return fe != nullptr ? fe->words[7] : 0;
}
// The front end the board creates: its class, the simultaneous-sampling
// one (named by no class), or none at all.
std::string frontEndName(const tProductCapsRecord& r) {
  if (r.aiCaps == nullptr || r.aiCaps->subsystem == nullptr || r.aiCaps->subsystem->frontEndClass == nullptr)
    return "none";
  const char* name = r.aiCaps->subsystem->frontEndClass;
  if (*name == '\0') return "simultaneous";
  std::string brief = shortClass(name);
  const size_t at = brief.find("AIScanningFrontEndPrimitive");
  // Keeps what lies between the leading letter and the marker: in
  // "tOnyxAIScanningFrontEndPrimitive" the marker starts at 5, so 4 characters from position 1
  // give "Onyx-scanning". A class name without the marker is shown whole.
  if (at != std::string::npos) brief = brief.substr(1, at - 1) + "-scanning";
  return brief;
}
const tAnalogTriggerCaps* analogTrigger(const tProductCapsRecord& r) {
  return r.aiCaps != nullptr ? r.aiCaps->analogTrigger : nullptr;
}
uint32_t port0Lines(const tProductCapsRecord& r) {
  // With fewer than two port records there is no port 0 to report: printSummary takes a lone
  // record as the PFI one, so its lines must not be counted here as well.
  if (r.dioPorts == nullptr || r.dioPorts->ports == nullptr || r.dioPorts->portCount < 2) return 0;
  return r.dioPorts->ports[0] != nullptr ? r.dioPorts->ports[0]->lineCount : 0;
}
std::string aoColumn(const tProductCapsRecord& r) {
  if (r.aoCaps == nullptr) return "-";
  std::string column = std::to_string(r.aoCaps->channelCount);
  // The check also guards the division. 8 channels at 4 per bank give "8/2"; with 0 per bank only
  // the channel count is shown.
  if (r.aoCaps->channelsPerBank != 0)
    column += "/" + std::to_string(r.aoCaps->channelCount / r.aoCaps->channelsPerBank);
  return column;
}
const char* yesNo(bool value) { return value ? "yes" : "no"; }

void printList() {
  std::printf("%-30s %-6s %-4s %-10s %-6s %-8s %s\n", "model", "family", "bus", "product", "EEPROM", "size",
              "registrar");
  for (const tProductCapsRecord* record : tCapsList::records()) {
    const tEEPROMDescriptor* eeprom = record->eeprom;
    // The temporary strings behind these c_str() calls live until the whole printf statement ends,
    // so they may be passed directly but not stored as pointers beforehand.
    std::printf("%-30s %-6s %-4s 0x%08X %-6s %-8s %s\n", record->modelName, fourCharacters(record->familyTag).c_str(),
                busKindName(record->busKind()), record->productId,
                eeprom != nullptr ? std::to_string(eeprom->kind).c_str() : "-",
                eeprom != nullptr ? std::to_string(eeprom->size).c_str() : "-",
                record->routing != nullptr && record->routing->registrarClass != nullptr
                    ? record->routing->registrarClass
                    : "-");
  }
  std::printf("%zu products\n", tCapsList::records().size());
}

// One line per product with the values that vary between them.
void printLongList() {
  // The widths here and in the row format below have to be changed together, or the columns drift
  // apart. "N" is the number of AI calibration blocks.
  std::printf("%-36s %-6s %-4s %3s %-16s %3s %-4s %-6s %-4s %3s %-4s %-13s %-6s %s\n", "model", "family", "bus", "AI",
              "AI front end", "N", "trig", "AO/bnk", "port", "PFI", "CDIO", "EEPROM", "sensor", "PLL");
  for (const tProductCapsRecord* r : tCapsList::records()) {
    const tCalibrationBlock* cal = r->calibration();
    const std::string eeprom =
        r->eeprom != nullptr ? std::to_string(r->eeprom->kind) + "/" + std::to_string(r->eeprom->size) : "-";
    // Columns that can be missing are passed as strings, so that "-" can stand in for a number;
    // the AI, port and PFI counts stay numeric and show 0 instead.
    std::printf("%-36s %-6s %-4s %3" PRIu32 " %-16s %3s %-4s %-6s %-4" PRIu32 " %3" PRIu32 " %-4s %-13s %-6s %s\n",
                r->modelName, fourCharacters(r->familyTag).c_str(), busKindName(r->busKind()), aiChannels(*r),
                frontEndName(*r).c_str(), cal != nullptr ? std::to_string(cal->layout.aiCalibrationBlocks).c_str() : "-",
                yesNo(analogTrigger(*r) != nullptr), aoColumn(*r).c_str(), port0Lines(*r),
                r->dioPorts != nullptr ? r->dioPorts->pfiPortCount : 0, yesNo(r->cdioCaps != nullptr), eeprom.c_str(),
                cal != nullptr ? std::to_string(cal->temperatureSensorKind).c_str() : "-", yesNo(r->hasPLL()));
  }
  std::printf("%zu products\n", tCapsList::records().size());
}

// --- one product --------------------------------------------------------------------

void printSummary(const tProductCapsRecord& r) {
  std::printf("%s: %s family, %s, product id 0x%08" PRIX32 "\n", r.modelName, familyName(r), busKindName(r.busKind()),
              r.productId);
  std::printf("  AI: %" PRIu32 " channels, %s front end, ranges %s\n", aiChannels(r), frontEndName(r).c_str(),
              rangeList(r).c_str());
  if (r.aoCaps == nullptr) {
    std::printf("  AO: none\n");
  } else {
    std::printf("  AO: %" PRIu32 " channels", r.aoCaps->channelCount);
    // Zero channels per bank leaves the bank part out, which also avoids dividing by zero.
    if (r.aoCaps->channelsPerBank != 0)
      std::printf(" in %" PRIu32 " banks of %" PRIu32, r.aoCaps->channelCount / r.aoCaps->channelsPerBank,
                  r.aoCaps->channelsPerBank);
    std::printf("\n");
  }
  if (r.dioPorts == nullptr) {
    std::printf("  digital: none\n");
  } else {
    // The PFI record is the second one if there is one, otherwise the first. This mirrors
    // port0Lines, which gives the first record to port 0 only when there are two or more.
    const uint32_t pfiRecord = r.dioPorts->portCount >= 2 && r.dioPorts->ports[1] != nullptr
                                   ? r.dioPorts->ports[1]->lineCount
                                   : (r.dioPorts->ports[0] != nullptr ? r.dioPorts->ports[0]->lineCount : 0);
    const std::string port0 = port0Lines(r) != 0 ? "port 0 " + std::to_string(port0Lines(r)) + " lines" : "no port 0";
    // The PFI record's line count is doubled for display: a record with 8 lines is reported as 16.
    // printPort shows the stored number, so the two outputs differ by that factor.
    std::printf("  digital: %s, PFI %" PRIu32 " lines, %" PRIu32 " PFI port(s), accessory control %s, correlated DIO %s\n",
                port0.c_str(), 2 * pfiRecord, r.dioPorts->pfiPortCount, yesNo(r.dioPorts->flags != 0),
                yesNo(r.cdioCaps != nullptr));
  }
  // Either link may be null; both cases count as no counters.
  const uint32_t counters =
      r.boardBlock != nullptr && r.boardBlock->counters != nullptr ? r.boardBlock->counters->count : 0;
  std::printf("  counters: %" PRIu32 "\n", counters);
  const tAnalogTriggerCaps* trigger = analogTrigger(r);
  // Only an exact match with this bus value reads as yes; a record without routing reads as no.
  // printRecord prints the stored value.
  std::printf("  triggers: trigger bus %s, analog trigger ",
              yesNo(r.routing != nullptr && r.routing->triggerBus == 0x101));
  if (trigger == nullptr) {
    std::printf("no\n");
  } else {
    std::printf("yes (");
    // The name list ends with a null pointer. Each name brings its own trailing space, which also
    // parts the last one from "settles".
    for (const char* const* t = trigger->terminals; t != nullptr && *t != nullptr; ++t)
      std::printf("%s ", *t);
    std::printf("settles in %" PRIu32 " us)\n", trigger->settlingMicroseconds);
  }
  const tCalibrationBlock* cal = r.calibration();
  std::printf("  calibration store: ");
  // EEPROM and calibration data are tested separately because either can be absent without the
  // other; the newline comes after both, so the line is closed in each case.
  if (r.eeprom != nullptr)
    std::printf("EEPROM kind %" PRIu32 ", %" PRIu32 " bytes", r.eeprom->kind, r.eeprom->size);
  else
    std::printf("no EEPROM");
  if (cal != nullptr)
    std::printf("; %" PRIu32 " AI calibration blocks, %" PRIu32 " bytes after them, %" PRIu32
                "-byte board table; temperature sensor kind %" PRIu32,
                cal->layout.aiCalibrationBlocks, cal->layout.bytesAfterAIBlocks, cal->layout.tableLength,
                cal->temperatureSensorKind);
  std::printf("\n");
}

void printPort(const char* label, const tDigitalPortRecord& p) {
  std::printf("      %s: words %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 ", supervisor %s, flags %u %u\n", label,
              p.one, p.lineCount, p.two, p.zero, text(p.supervisorClass).c_str(), unsigned{p.flags[0]},
              unsigned{p.flags[1]});
  std::printf("        user supervisor %s, user flags %u %u %u\n", text(p.userSupervisorClass).c_str(),
              unsigned{p.userFlags[0]}, unsigned{p.userFlags[1]}, unsigned{p.userFlags[2]});
}

// Follows the record table by table, and checks each optional table for null before reading into
// it. A missing table is mostly shown as "(null)" so that the layout stays comparable between
// products.
void printRecord(const tProductCapsRecord& r) {
  std::printf("record:\n");
  std::printf("  modelName %s, productId 0x%08" PRIX32 "\n", text(r.modelName).c_str(), r.productId);
  std::printf("  chipTag '%s', productTag '%s', familyTag '%s'\n", fourCharacters(r.chipTag).c_str(),
              fourCharacters(r.productTag).c_str(), fourCharacters(r.familyTag).c_str());
  std::printf("  flags 0x%03" PRIX32 ", classWord 0x%02" PRIX32 ", word 0x20 %" PRIu32 ", word 0x24 %" PRIu32 "\n",
              r.flags, r.classWord, r.word20, r.word24);
  std::printf("  pinoutTopic %s\n", text(r.pinoutTopic).c_str());
  // Only the presence of the block is tested; its contents are not printed.
  std::printf("  streamBlock: %s\n", r.streamBlock != nullptr ? "shared by the records of its bus" : "(null)");

  std::printf("  aiCaps:");
  if (r.aiCaps == nullptr) {
    std::printf(" (null)\n");
  } else {
    // Widened explicitly so that the argument matches PRIu64 even if the field itself is narrower.
    std::printf(" converter count %" PRIu64 "\n", uint64_t{r.aiCaps->converterCount});
    const tAISubsystemCaps* sub = r.aiCaps->subsystem;
    std::printf("    subsystem: front end class %s\n", sub != nullptr ? text(sub->frontEndClass).c_str() : "(null)");
    const tAIFrontEndCaps* fe = r.aiFrontEnd();
    // A null front end prints no line at all here, unlike the tables around it, and the ranges are
    // left out with it since they hang from the front end.
    if (fe != nullptr) {
      std::printf("    front end: settling times %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32
                  ", pairing %" PRIu32 " offset %" PRIu32 ", extra flag %" PRIu32 ", channels %" PRIu32
                  ", channel groups %" PRIu32 " of %" PRIu32 "\n",
                  fe->words[0], fe->words[1], fe->words[2], fe->words[3], fe->words[4], fe->words[5], fe->words[6],
                  fe->words[7], fe->words[8], fe->words[9]);
      std::printf("    ranges:\n");
      for (const tAIRangeEntry* e = rangeEntries(r); e != nullptr && e->range != nullptr; ++e)
        std::printf("      %-10s code %u, second code %u\n", range(*e->range).c_str(), unsigned{e->rangeCode},
                    unsigned{e->secondCode});
    }
    const tAnalogTriggerCaps* trigger = r.aiCaps->analogTrigger;
    if (trigger == nullptr) {
      std::printf("    analog trigger: (null)\n");
    } else {
      std::printf("    analog trigger: words %" PRIu32 " %" PRIu32 ", terminals", trigger->first, trigger->second);
      for (const char* const* t = trigger->terminals; t != nullptr && *t != nullptr; ++t) std::printf(" %s", *t);
      std::printf(", settling %" PRIu32 " us, last word %" PRIu32 "\n", trigger->settlingMicroseconds, trigger->last);
    }
  }

  if (r.aoCaps == nullptr) {
    std::printf("  aoCaps: (null)\n");
  } else {
    const tAOCaps& ao = *r.aoCaps;
    std::printf("  aoCaps: channels %" PRIu32 ", per bank %" PRIu32 ", AI coupling %u, sample bytes %" PRIu32
                ", terminals",
                ao.channelCount, ao.channelsPerBank, unsigned{ao.aiCoupling}, ao.sampleBytes);
    bool any = false;
    // `any` is set in the loop's step, after a name has been printed, so it stays false only for a
    // null or empty list, and the line then ends in " none".
    for (const char* const* t = ao.terminals; t != nullptr && *t != nullptr; ++t, any = true) std::printf(" %s", *t);
    std::printf("%s\n", any ? "" : " none");
  }

  if (r.dioPorts == nullptr) {
    std::printf("  dioPorts: (null)\n");
  } else {
    std::printf("  dioPorts: accessory-control flag %" PRIu32 ", port records %" PRIu32 ", PFI ports %" PRIu32 "\n",
                r.dioPorts->flags, r.dioPorts->portCount, r.dioPorts->pfiPortCount);
    uint32_t index = 0;
    // Runs to the closing null pointer, not to portCount. The count is printed in the line above,
    // so a mismatch between the two would be visible in the output.
    for (const tDigitalPortRecord* const* p = r.dioPorts->ports; p != nullptr && *p != nullptr; ++p, ++index)
      printPort(("port record " + std::to_string(index)).c_str(), **p);
  }

  if (r.eeprom == nullptr)
    std::printf("  eeprom: (null)\n");
  else
    std::printf("  eeprom: supervisor %s, kind %" PRIu32 ", size %" PRIu32 "\n", text(r.eeprom->supervisorClass).c_str(),
                r.eeprom->kind, r.eeprom->size);

  if (r.boardBlock == nullptr) {
    std::printf("  boardBlock: (null)\n");
  } else {
    const tBoardBlock& b = *r.boardBlock;
    // The counter table can be null inside a present board block, so it is turned into text first
    // and printed with %s.
    std::printf("  boardBlock: counters %s, filter lines %u, PLL flag %u\n",
                b.counters != nullptr ? std::to_string(b.counters->count).c_str() : "(null)", unsigned{b.filterLines},
                unsigned{b.pllFlag});
    if (b.calibration == nullptr)
      std::printf("    calibration: (null)\n");
    else
      std::printf("    calibration: N %" PRIu32 ", C2 %" PRIu32 ", C3 %" PRIu32 ", temperature sensor kind %" PRIu32
                  "\n",
                  b.calibration->layout.aiCalibrationBlocks, b.calibration->layout.bytesAfterAIBlocks,
                  b.calibration->layout.tableLength, b.calibration->temperatureSensorKind);
  }

  // Registrar data is reported only as present or absent, as are the blocks that follow up to the
  // FPGA entry.
  if (r.routing == nullptr)
    std::printf("  routing: (null)\n");
  else
    std::printf("  routing: registrar %s, trigger bus 0x%03" PRIX32 ", registrar data %s\n",
                text(r.routing->registrarClass).c_str(), r.routing->triggerBus,
                r.routing->registrarData != nullptr ? "present" : "(null)");
  std::printf("  cdioCaps: %s\n", r.cdioCaps != nullptr ? "present" : "(null)");
  std::printf("  usbBlock: %s\n", r.usbBlock != nullptr ? "present" : "(null)");
  if (r.fpga == nullptr)
    std::printf("  fpga: (null)\n");
  else
    std::printf("  fpga: image %s, version 0x%08" PRIX32 "\n", text(r.fpga->imageName).c_str(), r.fpga->version);
  std::printf("  studentBlock: %s\n", r.studentBlock != nullptr ? "present" : "(null)");
  std::printf("  studentRanges: %s\n", r.studentRanges != nullptr ? "present" : "(null)");
  std::printf("  reserved: %s\n", r.reserved != nullptr ? "present" : "(null)");

  // Handled last with an early return, since the remaining lines all read through the bus pointer.
  if (r.bus == nullptr) {
    std::printf("  bus: (null)\n");
    return;
  }
  std::printf("  bus: kind %" PRIu32 " (%s)", r.bus->kind, busKindName(r.bus->kind));
  // Pipes and default endpoints are printed for USB alone. The line is still open at this point;
  // the newline after the block closes it for the other kinds too.
  if (r.bus->kind == kBusKindUSB) {
    std::printf(", pipes 0x%02" PRIX32 " 0x%02" PRIX32 " 0x%02" PRIX32 ", default endpoints", r.bus->pipes[0],
                r.bus->pipes[1], r.bus->pipes[2]);
    // The list holds pointers to endpoints and ends with a null one; a null list prints no
    // endpoints.
    for (const tDefaultEndpoint* const* e = r.bus->defaultEndpoints; e != nullptr && *e != nullptr; ++e)
      std::printf(" %u", unsigned{(*e)->id});
  }
  std::printf("\n");
}

// The match is exact, including case, and the first record in list order wins. The pointer
// returned belongs to the capability list, so the caller must not free it.
const tProductCapsRecord* findModel(const std::string& model) {
  for (const tProductCapsRecord* record : tCapsList::records())
    if (model == record->modelName) return record;
  return nullptr;
}

class tProductsCommand final : public tCommand {
 public:
  const char* name() const override { return "products"; }
  const char* description() const override {
    return "list the products of the capability list (--long: their capabilities; MODEL: one product's record)";
  }

  void addOptions(CLI::App& command) override {
    // A name without dashes makes this an optional positional argument; when it is left out _model
    // stays empty, which run() takes as a request for the whole list.
    command.add_option("MODEL", _model, "the model name of one product, as the list spells it");
    command.add_flag("--long", _long, "one line per product with the values that vary between products");
  }

  tOutcome run(tContext&) override {
    // --long matters only in this branch; once a model is named the flag has no effect.
    if (_model.empty()) {
      if (_long)
        printLongList();
      else
        printList();
      return tOutcome::done();
    }
    const tProductCapsRecord* record = findModel(_model);
    if (record == nullptr) {
      // The name is not echoed: it is outside input of any length.
      return tOutcome::refused(
          hostError(kErrUnknownProduct, kSource, __LINE__, "no product of the list has that model name"));
    }
    // The short answer comes first and the decoded tables after it; both read the same record, so
    // figures such as the channel counts appear twice.
    printSummary(*record);
    printRecord(*record);
    return tOutcome::done();
  }

 private:
  std::string _model;
  bool _long = false;
};

tProductsCommand gProductsCommand;
// Defined after the command it registers, because construction follows the order of definition
// within a source file.
tCommandRegistration gRegistration(gProductsCommand);

}  // namespace
}  // namespace nVqtess
