// ai-program [--front-end onyx|many|garnet] ENTRY...: builds the QTM3 AI
// subsystem of the board's family (a bridge board's front end from its
// product record; the simulated board's from --front-end) over the bridge
// model,
// commits the channel list given as entries FIRST,SECOND,VOLTS (the two
// input selectors and the symmetric range, e.g. 5,274,10 or 3,11,0.1) and
// prints each configuration-FIFO word written, field by field in the
// family's format.
//
// On a USB board the remote AI bundle of its product is built against the
// simulated device and the same list committed through its front end (the
// scanning one of the Onyx boards, the channel table of the others, entry i
// on channel i); every request the front end sent is printed, decoded.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../command.h"
#include "braid/ai/tBraidQTM3AISubsystem.h"
#include "braiddevice/simImmediateTap.h"
#include "braiddevice/simInputTiming.h"
#include "lintelBridgeModel.h"
#include "numbers.h"
#include "objects/tClass.h"
#include "objects/tString.h"
#include "primitives/ai/aiFrontEndDescriptor.h"
#include "primitives/qtm3/ai/tQTM3AISubsystem.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3runtime/pll.h"
#include "registry/classRegistration.h"
#include "remoteAnalogRequests.h"
#include "simulatedUsbBoard.h"
#include "regmaps/qtm3/tAI.h"
#include "support/status.h"

namespace nVqtess {
namespace {

using namespace nVQTESSP100;

// Given with __LINE__ to hostError and refuseBoard, so a refusal says where in the verb it was
// raised.
constexpr const char* kSource = "aiProgram";

// One kind of front end. `option` is the word --front-end takes and the key decode chooses its
// format by; `className` is both the name the class is registered under and the one a bridge
// board's product record is matched against.
struct tFamily {
  const char* option;
  const char* className;
  const char* description;
};
// The order matters: entry 0 is the default, and tFrontEndClasses pairs indexes 0, 1 and 2 with a
// C++ class each. The option words are repeated in the IsMember check of addOptions and in decode,
// so a new or renamed family has to be changed there too.
constexpr tFamily kFamilies[] = {
    {"onyx", "nVQTESSP100::tOnyxAIScanningFrontEndPrimitive", "Onyx"},
    {"many", "nVQTESSP100::tManyChannelOnyxAIScanningFrontEndPrimitive", "many-channel Onyx"},
    {"garnet", "nVQTESSP100::tGarnetAIScanningFrontEndPrimitive", "Garnet"},
};

struct tEntry {
  int32_t first = 0;
  int32_t second = 0;
  tPhysicalValueRange range{};
};

// The most entries one channel list takes here: far more than any scan
// list of the families, few enough that a refusal stays short.
constexpr size_t kMaxEntries = 256;
// VOLTS: above 0, at most 1000 V.
constexpr uint64_t kMaxMillivolts = 1'000'000;

// FIRST,SECOND,VOLTS: two selectors of 0 to 0xFFFF, VOLTS in volts with at
// most three decimals, each read by the host's one number parser.
bool parseEntry(const std::string& text, tEntry& entry) {
  // Splits at the first two commas; a further comma stays in the VOLTS text and is left to
  // parseMilli. With fewer than two commas the entry is refused. `entry` is written only after all
  // three numbers were read, so a refusal leaves it as it was.
  const size_t comma1 = text.find(',');
  const size_t comma2 = comma1 == std::string::npos ? std::string::npos : text.find(',', comma1 + 1);
  if (comma2 == std::string::npos) return false;
  uint64_t a = 0;
  uint64_t b = 0;
  uint64_t milli = 0;
  if (!parseBounded(std::string_view(text).substr(0, comma1), 0, 0xFFFF, a) ||
      !parseBounded(std::string_view(text).substr(comma1 + 1, comma2 - comma1 - 1), 0, 0xFFFF, b) ||
      !parseMilli(std::string_view(text).substr(comma2 + 1), kMaxMillivolts, milli) || milli == 0)
    return false;
  // The range is kept in whole volts where it can be, otherwise in millivolts with exponent -3,
  // the two forms tBoardRanges uses. "10" reads as 10000 milli and gives 10 with exponent 0; "0.1"
  // reads as 100 and gives 100 with exponent -3; "1.5" gives 1500 with exponent -3. The limit of
  // 1000000 fits the int32_t mantissa.
  const bool whole = milli % 1000 == 0;
  const int32_t mantissa = static_cast<int32_t>(whole ? milli / 1000 : milli);
  const int16_t exponent = whole ? 0 : -3;
  entry.first = static_cast<int32_t>(a);
  entry.second = static_cast<int32_t>(b);
  entry.range = {{-mantissa, exponent, 1}, {mantissa, exponent, 1}};
  return true;
}

// The board's ranges, as an Onyx-family front-end descriptor holds them.
struct tBoardRanges {
  tPhysicalValueRange ranges[4] = {{{-10, 0, 1}, {10, 0, 1}},
                                   {{-5, 0, 1}, {5, 0, 1}},
                                   {{-1, 0, 1}, {1, 0, 1}},
                                   {{-100, -3, 1}, {100, -3, 1}}};
  // Each entry points into `ranges`, `holder` points to this array and `caps` to `holder`, all
  // inside the same object. A copy would still point into the original, so the object has to stay
  // in place for as long as its caps are used. The fifth entry has a null range pointer and closes
  // the array.
  tAIRangeEntry entries[5] = {{&ranges[0], 1, 0, {}}, {&ranges[1], 2, 1, {}}, {&ranges[2], 4, 0, {}},
                              {&ranges[3], 7, 0, {}}, {nullptr, 0, 0, {}}};
  tAIRangeHolder holder{0, entries};
  tAIFrontEndCaps caps{};
  tBoardRanges() {
    // The words not set here stay zero from the `caps{}` initializer.
    caps.ranges = &holder;
    caps.words[nAIFrontEndDescriptor::kPairingFlagWord] = 1;
    caps.words[nAIFrontEndDescriptor::kPairingOffsetWord] = 8;
  }
};

// Bits `high` down to `low` of the word, both included, as a decimal number: for 0x0A05, bits 11
// to 9 give 5. The field has to be narrower than 32 bits, since the mask is made by shifting 1u by
// its width.
std::string bits(uint32_t word, uint32_t high, uint32_t low) {
  return std::to_string((word >> low) & ((1u << (high - low + 1)) - 1));
}

std::string decode(const std::string& family, uint32_t word) {
  char text[200];
  if (family == "many") {
    // `mode` is put together from two bits that are not neighbours: bit 13 is its low bit and bit
    // 15 its high one, with flagA in bit 14 between them. 0xA000 therefore shows mode=3 and
    // flagA=0.
    std::snprintf(text, sizeof text, "g=%s special=%s rangeA=%s rangeB=%s mode=%u flagA=%s",
                  bits(word, 7, 0).c_str(), bits(word, 8, 8).c_str(), bits(word, 11, 9).c_str(),
                  bits(word, 12, 12).c_str(), ((word >> 13) & 1) | (((word >> 15) & 1) << 1),
                  bits(word, 14, 14).c_str());
  } else if (family == "garnet") {
    // `reference` is masked but not shifted down, so it shows the bits where they stand in the
    // word: 0x4183 gives channel=3, reference=0x180 and flagA=1.
    std::snprintf(text, sizeof text, "channel=%s reference=0x%03X flagA=%u", bits(word, 6, 0).c_str(),
                  word & 0x780, (word >> 14) & 1);
  } else {
    // Any family other than "many" and "garnet" lands here, which of the three options is "onyx".
    // Bit 15 has no field of its own; it shows in the raw word that run prints in front.
    std::snprintf(text, sizeof text, "g=%s f=%s e=%s d=%s c=%s b=%s a=%s", bits(word, 3, 0).c_str(),
                  bits(word, 5, 4).c_str(), bits(word, 8, 6).c_str(), bits(word, 11, 9).c_str(),
                  bits(word, 12, 12).c_str(), bits(word, 13, 13).c_str(), bits(word, 14, 14).c_str());
  }
  return text;
}

// The front-end classes, registered for the verb's run unless the module's
// table has them already.
struct tFrontEndClasses {
  template <class T>
  static std::unique_ptr<nVQJEX100::tClassImplementation> registerClass(const char* name) {
    int32_t code = 0;
    // A null result means the name is already in the table; the member then stays null and this
    // object adds no second registration under that name. `code` is needed for the call alone: not
    // finding the class is the ordinary case here.
    if (nVQJEX100::tClass::forName(name, code) != nullptr) return nullptr;
    return std::make_unique<nVQJEX100::tClassImplementation>(nVQJEX100::tString(name), &createInstance<T>,
                                                             &commonRelease, classTokenOf<T>());
  }
  // The template argument and the kFamilies index have to name the same class, as nothing checks
  // one against the other.
  std::unique_ptr<nVQJEX100::tClassImplementation> onyx =
      registerClass<tOnyxAIScanningFrontEndPrimitive>(kFamilies[0].className);
  std::unique_ptr<nVQJEX100::tClassImplementation> many =
      registerClass<tManyChannelOnyxAIScanningFrontEndPrimitive>(kFamilies[1].className);
  std::unique_ptr<nVQJEX100::tClassImplementation> garnet =
      registerClass<tGarnetAIScanningFrontEndPrimitive>(kFamilies[2].className);
};

// CLI11 fills the members from the command line before run is called. run parses and checks the
// whole list first, then hands a USB board to runRemote and builds the bridge model itself for the
// other boards.
class tAIProgramCommand final : public tCommand {
 public:
  const char* name() const override { return "ai-program"; }
  const char* description() const override {
    return "build the QTM3 AI subsystem of the board's family (Onyx, many-channel Onyx or Garnet), commit the "
           "channel list ENTRY... (FIRST,SECOND,VOLTS) and print the configuration-FIFO words, decoded";
  }
  void addOptions(CLI::App& command) override {
    // The option is kept because `_family` alone cannot tell a typed "onyx" from the default; its
    // count() can, and both refusals of a misplaced --front-end depend on that.
    _familyOption = command.add_option("--front-end", _family,
                                       "on the simulated board: onyx (default), many or garnet; a bridge board's "
                                       "front end decides itself")
                        ->check(CLI::IsMember({"onyx", "many", "garnet"}));
    command.add_option("ENTRY", _entries, "FIRST,SECOND,VOLTS, e.g. 5,274,10")->required();
  }

  tOutcome run(tContext& context) override {
    if (_entries.size() > kMaxEntries) {
      return tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                         std::to_string(_entries.size()) + " entries: at most " +
                                             std::to_string(kMaxEntries) + " are taken"));
    }
    std::vector<tEntry> entries;
    // One bad entry refuses the whole list, before any model is built or any register written.
    for (const std::string& text : _entries) {
      tEntry entry;
      if (!parseEntry(text, entry)) {
        return tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                           "not an entry FIRST,SECOND,VOLTS (selectors 0 to 0xFFFF, VOLTS above 0 "
                                           "to 1000 with at most three decimals): " +
                                               quoteText(text)));
      }
      entries.push_back(entry);
    }
    // The IsMember check has already limited `_family` to the option words of the table, so the
    // loop finds its match.
    const tFamily* family = &kFamilies[0];
    for (const tFamily& f : kFamilies)
      if (_family == f.option) family = &f;
    // A bridge board's product record names its front end; --front-end
    // chooses only for the simulated board, which stands for each.
    const tBoard& board = *context.board;
    if (boardBus(board) == tBoardBus::kUsb) return runRemote(context, entries);
    if (boardBus(board) == tBoardBus::kBridge) {
      // A record without AI caps, without a subsystem or without a class name ends as a null
      // `frontEnd`, which matches no family and so meets the same refusal as an unknown class.
      const tAISubsystemCaps* ai = board.product->aiCaps != nullptr ? board.product->aiCaps->subsystem : nullptr;
      const char* frontEnd = ai != nullptr ? ai->frontEndClass : nullptr;
      const tFamily* named = nullptr;
      for (const tFamily& f : kFamilies) {
        if (frontEnd != nullptr && std::string(frontEnd) == f.className) named = &f;
      }
      if (named == nullptr) {
        return refuseBoard(board, name(), "its AI front end does not hold its scan list in the QTM3 AI "
                           "configuration FIFO", kSource, __LINE__);
      }
      // Naming the board's own front end is accepted: `--front-end garnet` passes on a Garnet
      // board and is refused on an Onyx one.
      if (_familyOption->count() != 0 && named != family) {
        return refuseBoard(board, name(), "--front-end " + quoteText(_family) + " is not its front end", kSource,
                           __LINE__);
      }
      family = named;
    }

    // The records below are chained by pointer, from product to ai to aiSubsystem to ranges.caps,
    // and are declared before the subsystem so that they and the class registrations outlive it. A
    // bridge board decides the class name alone; the ranges are those of tBoardRanges for every
    // family.
    tFrontEndClasses classes;
    tBoardRanges ranges;
    tAISubsystemCaps aiSubsystem{family->className, &ranges.caps};
    tAICaps ai{0, &aiSubsystem, nullptr};
    tBusDescriptor busKind{kBusKindPCIe};
    tProductCapsRecord product{};
    product.modelName = "simulated AI board";
    product.aiCaps = &ai;
    product.bus = &busKind;

    nSim::tLintelBridgeModel model;
    const tQTM3InstanceDescriptor* descriptors[] = {&kQTM3InstanceDescriptor};
    tGUID guid{{0x00C0FFEE, 0, 0, 1}};
    tStatus2 status;
    tModulePtr<tLintelQTM3Bus> bus(
        new tLintelQTM3Bus(0, &model.device(), tQTM3DescriptorList{descriptors, 1}, guid, status));
    if (!bus) return tOutcome::failed(status, "ai-program: no memory for the bus");
    if (failed(status)) return tOutcome::failed(status, "ai-program: the bus did not come up");
    tAI* aiMap = bus->getAI(status);
    tQTM3AIInterruptDispatcher dispatcher(aiMap, status);
    nVQQTM3R100::tPLLPrimitive pll;
    tModulePtr<tQTM3AISubsystem> subsystem(new tQTM3AISubsystem(&product, bus.get(), 512, 8, &dispatcher, &pll, status));
    if (!subsystem || failed(status)) return tOutcome::failed(status, "ai-program: the AI subsystem was not built");

    tAIChannelList list;
    for (const tEntry& e : entries) {
      tAIChannelRecord record;
      record.firstInput = e.first;
      record.secondInput = e.second;
      record.range = e.range;
      list.append(record);
    }
    tOnyxAIScanningFrontEndPrimitive& frontEnd = *subsystem->frontEnd();
    frontEnd.setChannelList(list, status);
    // Marks the end of the log after setChannelList, so that accesses made while building the bus
    // and subsystem or setting the list are not printed as the commit's.
    const size_t from = model.window().log().size();
    frontEnd.commit(status);
    const std::vector<nSim::tSimRegisterWindow::tAccess> log = model.window().log();

    std::printf("%s: %s front end (%s), %zu entries\n", boardTitle(board).c_str(), family->description,
                family->className, entries.size());
    // The log holds offsets in the whole bridge window, so the register's place is the sum of the
    // QTM3 offset, the AI block's base and the register's offset in that block.
    const uint32_t fifo = kQTM3InstanceDescriptor.qtm3Offset +
                          kQTM3InstanceDescriptor.blocks[static_cast<uint32_t>(tQTM3Block::ai)].base + 0x1E;
    size_t words = 0;
    for (size_t i = from; i < log.size(); ++i) {
      const nSim::tSimRegisterWindow::tAccess& a = log[i];
      // Reads, other registers and accesses that are not 16 bits wide are passed over.
      if (!a.write || a.offset != fifo || a.width != 2) continue;
      const uint32_t word = static_cast<uint32_t>(a.value);
      std::printf("  word %zu: 0x%04X  %s\n", ++words, word, decode(family->option, word).c_str());
    }
    if (words == 0) std::printf("  no configuration-FIFO word written\n");
    // The model's window was not opened through context.traffic, so the frame has no traffic of it
    // to show.
    context.tracePrinted = context.trace;
    // Tested after the printing, so a commit that fails partway still shows the words it wrote.
    if (failed(status)) return tOutcome::failed(status, "ai-program: commit");
    return tOutcome::done();
  }

 private:
  tOutcome runRemote(tContext& context, const std::vector<tEntry>& entries);

  std::string _family = "onyx";
  CLI::Option* _familyOption = nullptr;
  std::vector<std::string> _entries;
};

tOutcome tAIProgramCommand::runRemote(tContext& context, const std::vector<tEntry>& entries) {
  const tBoard& board = *context.board;
  const tProductCapsRecord* product = board.product;
  if (product->aiFrontEnd() == nullptr) return refuseBoard(board, name(), "it has no AI front end", kSource, __LINE__);
  // Any --front-end is refused here, even one that would fit the board, since the remote front end
  // is built from the product record.
  if (_familyOption->count() != 0) {
    return refuseBoard(board, name(), "--front-end chooses for the simulated board only", kSource, __LINE__);
  }
  // A product without an EEPROM record gets an image of 4096 bytes.
  tSimulatedUsbBoard usb(remoteSampleImage(product->eeprom != nullptr ? product->eeprom->size : 4096,
                                           product->studentBlock != nullptr));
  // Neither object is named again: they are held for their tie to usb.device. Declared after
  // `usb`, they are destroyed before it.
  nSim::tSimInputTimingDevice timing(usb.device);
  nSim::tSimImmediateTap tap(usb.device);
  tStatus2 status;
  tModulePtr<tBraidQTM3AISubsystem> subsystem(new tBraidQTM3AISubsystem(
      product, usb.dispatcher(), usb.transport, usb.pool, usb.maxReplyPayload, usb.maxRequestPayload, {}, nullptr, status));
  if (!subsystem || failed(status)) return tOutcome::failed(status, "ai-program: the remote AI bundle was not built");

  tAIChannelList list;
  for (size_t i = 0; i < entries.size(); ++i) {
    tAIChannelRecord record;
    // The position decides the channel, not the selectors, so the same entry given twice takes two
    // channels.
    record.physicalChannel = static_cast<uint32_t>(i);
    record.firstInput = entries[i].first;
    record.secondInput = entries[i].second;
    record.range = entries[i].range;
    list.append(record);
  }
  tBaseAIScanningFrontEndPrimitive& frontEnd = *subsystem->frontEnd();
  frontEnd.setChannelList(list, status);
  // Drops the requests sent while the subsystem was built and the list set, so that
  // printAnalogRequests shows those of the commit; run does the same with an index into its log.
  usb.device.clearLog();
  frontEnd.commit(status);
  // The cast gives null for a front end of another class; the result chooses the printed label and
  // nothing else.
  const char* kind = objectCast<tBraidQTM3AIScanningFrontEndPrimitive>(static_cast<tObject*>(&frontEnd)) != nullptr
                         ? "remote scanning"
                         : "remote channel-table";
  std::printf("%s: %s front end, %zu entries, at most %u payload bytes a request\n", boardTitle(board).c_str(), kind,
              entries.size(), static_cast<unsigned>(usb.maxRequestPayload));
  printAnalogRequests(usb.device);
  context.tracePrinted = context.trace;
  if (failed(status)) return tOutcome::failed(status, "ai-program: commit");
  return tOutcome::done();
}

// Has to stand before the registration: objects of one source file are constructed from top to
// bottom, and the registration takes a reference to this one.
tAIProgramCommand gAIProgramCommand;
tCommandRegistration gRegistration(gAIProgramCommand);

}  // namespace
}  // namespace nVqtess
