// ao hwtsp --channels LIST --updates N [--late K]: the AO bundle of a
// simulated bridge board (bus over the bridge model, status-push memory
// bound, the board EEPROM's field 10 giving each channel its initial code)
// and N hardware-timed single-point updates of its AO single-point
// controller on the model's update clock. Update K, when given, comes late
// (the timer's late bit pushed). Each update prints its outcome: written,
// a late warning, or the error that ended the run.
//
// A bridge board decides which: a Garnet board takes the Garnet path, any
// other bridge board with AO the QTM3 bundle; on the simulated board
// --family chooses. With garnet the same updates run on a simulated Garnet board
// (eight channels in two banks of the board's own AO logic, paced by the
// toggle the board pushes into status-push slot 1); --late is the bridge
// boards' only.
//
// ao bank-update MASK: a simulated Garnet board's bank 0 committed paced by
// the pushed status (slot 0 taken), one value on each channel, then bank
// 0's update register written with MASK; the update register's log and the
// slot's users are printed.
//
// ao poly-write --channels LIST --updates N: a USB board's remote AO
// bundle against the simulated device, the listed channels committed with
// their default settings, then N sample sets written through the
// poly-write transfer (value k of channel c is 0x100 * k + c), one request
// each; every request the channels sent is printed, decoded.
//
// The ao verb takes its operation as a subcommand.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../command.h"
#include "braid/ao/tBraidMultiAO_DACPrimitive.h"
#include "remoteAnalogRequests.h"
#include "simulatedUsbBoard.h"
#include "supervisors/tAOImmedTransferPrimitive.h"
#include "garnetBoard.h"
#include "caps/tProductCapsRecord.h"
#include "eepromImageBuilder.h"
#include "garnetBoardModel.h"
#include "harness/clock.h"
#include "kernel/physicalMemory.h"
#include "lintelBridgeModel.h"
#include "numbers.h"
#include "outputUpdateClock.h"
#include "primitives/eeprom/tEEPROM.h"
#include "runSummary.h"
#include "primitives/eeprom/tEEPROMAccessor.h"
#include "primitives/eeprom/tKcalEEPROMContentMap.h"
#include "primitives/garnet/ao/tGarnetMultiAO_DACPrimitive.h"
#include "primitives/qtm3/ao/tQTM3MultiAO_DACPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "qtm3runtime/pll.h"
#include "regmaps/boardmaps/tGarnet.h"
#include "statusNames.h"
#include "support/status.h"
#include "support/tDMAMemory.h"

namespace nVqtess {
namespace {

using nVQTESSP100::tGarnetAO_BankPrimitive;
using nVQTESSP100::tGarnetAO_HWTSPControllerPrimitive;
using nVQTESSP100::tGarnetMultiAO_DACPrimitive;
using nVQTESSP100::tOutputHWTSPSettingsData;
using nVQTESSP100::tQTM3AO_HWTSPControllerPrimitive;
using nVQTESSP100::tQTM3MultiAO_DACPrimitive;

constexpr const char* kSource = "ao";

// The simulated board: two AO channels.
constexpr uint32_t kBoardChannels = 2;
constexpr uint32_t kMaxUpdates = 100000;
// Every set is one request and one printed line.
constexpr uint32_t kMaxPolyWriteSets = 1000;
constexpr size_t kMaxListText = 64;
// Where the sample image keeps field 10, and the codes it holds.
constexpr uint16_t kInitialCodes[kBoardChannels] = {0x0000, 0x0800};
constexpr uint64_t kUpdateNanoseconds = 1'000'000;
constexpr uint32_t kWaitMilliseconds = 50;
// The simulated Garnet board: eight channels, four per bank.

// An update's status by name: its code and the aliases of its number.
std::string nameOf(int32_t code) {
  const std::string name = statusNameWithAliases(code);
  return name.empty() ? "unnamed" : name;
}

// "0,1": channel indices of the AO block, each once.
bool parseChannelList(const std::string& text, uint32_t limit, std::vector<uint32_t>& channels) {
  if (text.empty() || text.size() > kMaxListText) return false;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t comma = text.find(',', from);
    const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    uint32_t channel = 0;
    if (!parseU32(item, channel) || channel >= limit) return false;
    for (uint32_t seen : channels) {
      if (seen == channel) return false;
    }
    channels.push_back(channel);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return !channels.empty();
}

// Both families' runs: yielding waits, late updates allowed and reported
// from the first.
tOutputHWTSPSettingsData pacedSettings(const std::vector<uint32_t>& channels) {
  tOutputHWTSPSettingsData settings;
  settings.writeMode = tOutputHWTSPSettingsData::kWriteModeYield;
  settings.allowLate = 1;
  settings.lateLimit = 0;
  for (uint32_t c : channels) settings.channels.push_back(c);
  return settings;
}

// The value update u writes on its i-th channel: a ramp per channel that
// starts again after 0x4000 updates, so every value is the code written
// (0x101 to 0x48FF on eight channels, never past the 16-bit range).
constexpr uint32_t kRampLength = 0x4000;
int16_t valueOf(uint32_t update, uint32_t i) {
  return static_cast<int16_t>(0x100 * (i + 1) + (update - 1) % kRampLength + 1);
}

// "ch0=257 ch1=513": an update's values as it is printed and summed up.
template <class tValue>
std::string valuesText(const std::vector<uint32_t>& channels, const std::vector<tValue>& values) {
  std::string text;
  for (size_t i = 0; i < channels.size(); ++i) {
    text += (i == 0 ? "ch" : " ch") + std::to_string(channels[i]) + "=" + std::to_string(values[i]);
  }
  return text;
}

// The clock stays virtual while the run lasts. A writer's wait polls with
// yields; each moves the clock a tenth of an update period, so a wait ends
// in a few rounds (a microsecond a yield would spend a thousand rounds on
// every update) and a wait's limit is still kept to a tenth of a period.
constexpr uint64_t kYieldNanoseconds = kUpdateNanoseconds / 10;
class tVirtualClock {
 public:
  tVirtualClock() {
    nPlatformHarness::tClock::setVirtual(true);
    nPlatformHarness::tClock::setYieldStep(kYieldNanoseconds);
  }
  ~tVirtualClock() { nPlatformHarness::tClock::setVirtual(false); }
  tVirtualClock(const tVirtualClock&) = delete;
  tVirtualClock& operator=(const tVirtualClock&) = delete;
};

class tAOCommand final : public tCommand {
 public:
  const char* name() const override { return "ao"; }
  const char* description() const override {
    return "the board's analog output over the bridge model: hwtsp updates, a Garnet board's bank-update";
  }

  void addOptions(CLI::App& command) override {
    command.require_subcommand(1);
    _hwtsp = command.add_subcommand("hwtsp", "hardware-timed single-point updates of the AO channels");
    _hwtsp->add_option("--channels", _channelText, "channel list, e.g. 0,1")->required();
    _hwtsp->add_option("--updates", _updatesText, "number of updates")->required()->type_name("NUMBER")->check(numberIn(1, kMaxUpdates));
    _hwtsp->add_option("--late", _lateText, "the update (from 1 to --updates) that comes late")
        ->type_name("NUMBER")
        ->check(numberIn(1, kMaxUpdates));
    _familyOption = _hwtsp->add_option("--family", _family,
                                       "on the simulated board: qtm3 (the default) or garnet; a bridge board's "
                                       "family decides itself");
    _polyWrite = command.add_subcommand("poly-write", "a USB board's channels committed, then sample sets written");
    _polyWrite->add_option("--channels", _channelText, "channel list, e.g. 0,1")->required();
    _polyWrite->add_option("--updates", _updatesText, "number of sample sets")
        ->required()
        ->type_name("NUMBER")
        ->check(numberIn(1, kMaxPolyWriteSets));
    _bankUpdate = command.add_subcommand("bank-update", "a Garnet board's bank 0 update register written with MASK");
    _bankUpdate->add_option("MASK", _maskText, "the banks to update, 0 to 0xFFFF")->required();
  }

  tOutcome run(tContext& context) override {
    const tBoard& board = *context.board;
    // A bridge board decides its AO itself: a Garnet board's banks, or the
    // QTM3 AO bundle of a board with AO channels. --family chooses only for
    // the simulated board, which stands for either.
    std::string family = _family;
    const bool polyWrite = _polyWrite != nullptr && _polyWrite->parsed();
    if (polyWrite && boardBus(board) != tBoardBus::kUsb) {
      return refuseBoard(board, name(), "poly-write writes a USB board's remote channels", kSource, __LINE__);
    }
    switch (boardBus(board)) {
      case tBoardBus::kUsb:
        if (polyWrite) return runPolyWrite(context);
        return refuseBoard(board, name(), "its AO is remote, and ao drives a bridge board's AO block", kSource,
                           __LINE__);
      case tBoardBus::kBridge: {
        const bool garnet = board.product->familyIs("grnt");
        const bool hasAO = board.product->aoCaps != nullptr;
        if (!garnet && !hasAO) return refuseBoard(board, name(), "it has no AO channels", kSource, __LINE__);
        family = garnet ? "garnet" : "qtm3";
        if (_familyOption != nullptr && _familyOption->count() != 0 && _family != family) {
          return refuseBoard(board, name(), "--family " + quoteText(_family) + " is not its family", kSource,
                             __LINE__);
        }
        break;
      }
      case tBoardBus::kSimulated: break;
    }
    if (_hwtsp != nullptr && _hwtsp->parsed()) {
      if (family == "garnet") return runGarnetHWTSP(context);
      if (family != "qtm3") return tOutcome::refused(hostError(kErrUnsupported, kSource, __LINE__, "ao hwtsp: --family is qtm3 or garnet"));
      return runHWTSP(context);
    }
    if (_bankUpdate != nullptr && _bankUpdate->parsed()) {
      if (boardBus(board) == tBoardBus::kBridge && family != "garnet") {
        return refuseBoard(board, name(), "only a Garnet board has AO banks", kSource, __LINE__);
      }
      return runBankUpdate(context);
    }
    return tOutcome::refused(hostError(kErrUnsupported, kSource, __LINE__, "ao: name an operation (hwtsp, bank-update, poly-write)"));
  }

 private:
  tOutcome runHWTSP(tContext& context);
  tOutcome runGarnetHWTSP(tContext& context);
  tOutcome runBankUpdate(tContext& context);
  tOutcome runPolyWrite(tContext& context);

  CLI::App* _hwtsp = nullptr;
  CLI::App* _bankUpdate = nullptr;
  CLI::App* _polyWrite = nullptr;
  CLI::Option* _familyOption = nullptr;
  std::string _family = "qtm3";
  std::string _maskText;
  std::string _channelText;
  std::string _updatesText;
  std::string _lateText;
};

tOutcome tAOCommand::runPolyWrite(tContext& context) {
  const tBoard& board = *context.board;
  const tProductCapsRecord* product = board.product;
  if (product->aoCaps == nullptr) return refuseBoard(board, name(), "it has no AO channels", kSource, __LINE__);
  std::vector<uint32_t> channels;
  uint32_t sets = 0;
  if (!parseChannelList(_channelText, product->aoCaps->channelCount, channels)) {
    return tOutcome::refused(hostError(kErrIndexOutOfRange, kSource, __LINE__,
                                       "ao poly-write: --channels takes indices below " +
                                           std::to_string(product->aoCaps->channelCount) + ", each once"));
  }
  if (!parseU32(_updatesText, sets) || sets == 0 || sets > kMaxPolyWriteSets) {
    return tOutcome::refused(hostError(kErrValueTooLarge, kSource, __LINE__, "ao poly-write: --updates takes 1 to 1000"));
  }
  tSimulatedUsbBoard usb(remoteSampleImage(product->eeprom != nullptr ? product->eeprom->size : 4096,
                                           product->studentBlock != nullptr));
  tStatus2 status;
  const tGUID guid{{board.serial, 0, 0, board.node}};
  tModulePtr<nVQTESSP100::tBraidMultiAO_DACPrimitive> bundle(new nVQTESSP100::tBraidMultiAO_DACPrimitive(
      product, &guid, usb.dispatcher(), usb.transport, usb.pool, 0, nullptr, status));
  if (!bundle || failed(status)) return tOutcome::failed(status, "ao poly-write: the remote AO bundle was not built");
  tModulePtr<nVQTESSL100::tPointerArray> array(nVQTESSL100::tPointerArray::create(channels.size(), status));
  if (!array) return tOutcome::failed(status, "ao poly-write: the channel array");
  usb.device.clearLog();
  for (size_t i = 0; i < channels.size(); ++i) {
    array->items[i] = bundle->getChannel(channels[i], status);
    if (!failed(status)) array->items[i]->commit(status);
  }
  // Samples as wide as the product's, low byte first.
  const uint32_t width = product->aoCaps->sampleBytes;
  std::vector<uint8_t> buffer(size_t{sets} * channels.size() * width);
  for (uint32_t k = 0; k < sets; ++k) {
    for (size_t i = 0; i < channels.size(); ++i) {
      const uint32_t value = 0x100 * k + channels[i];
      for (uint32_t b = 0; b < width; ++b) buffer[(k * channels.size() + i) * width + b] = static_cast<uint8_t>(value >> (8 * b));
    }
  }
  nVQTESSL100::tPolyWriteAOImmedTransferPrimitive transfer;
  const nVQTESSL100::tAOTransferWords words = {width, 0, 0, 0};
  transfer.setSettings(words, status);
  transfer.setChannelArray(array.get(), status);
  const uint32_t written = failed(status) ? 0 : transfer.write(sets, 0, buffer.data(), 0, status);
  std::printf("%s: %zu remote channels, %u of %u sample sets written\n", boardTitle(board).c_str(), channels.size(),
              written, sets);
  printAnalogRequests(usb.device);
  context.tracePrinted = context.trace;
  if (failed(status)) return tOutcome::failed(status, "ao poly-write");
  return tOutcome::done();
}

tOutcome tAOCommand::runHWTSP(tContext& context) {
  std::vector<uint32_t> channels;
  uint32_t updates = 0;
  uint32_t late = 0;
  if (!parseChannelList(_channelText, kBoardChannels, channels)) {
    return tOutcome::refused(hostError(kErrIndexOutOfRange, kSource, __LINE__, "ao hwtsp: --channels takes indices below 2, each once"));
  }
  if (!parseU32(_updatesText, updates) || updates == 0 || updates > kMaxUpdates) {
    return tOutcome::refused(hostError(kErrValueTooLarge, kSource, __LINE__, "ao hwtsp: --updates takes 1 to 100000"));
  }
  if (!_lateText.empty() && (!parseU32(_lateText, late) || late == 0 || late > updates)) {
    return tOutcome::refused(hostError(kErrValueTooLarge, kSource, __LINE__, "ao hwtsp: --late takes an update from 1 to --updates"));
  }

  tVirtualClock clock;
  nPlatformHarness::tPhysicalMemory::resetPlacement();
  nSim::tLintelBridgeModel model;
  const tQTM3InstanceDescriptor* descriptors[] = {&kQTM3InstanceDescriptor};
  tGUID guid{{0x00C0FFEE, 0, 0, 1}};
  tStatus2 status;
  tModulePtr<tLintelQTM3Bus> bus(
      new tLintelQTM3Bus(0, &model.device(), tQTM3DescriptorList{descriptors, 1}, guid, status));
  if (!bus) return tOutcome::failed({kErrOutOfMemory, kSource, "ao hwtsp: the board bus"});
  tQTM3PageList pushMemory;
  tStatusPushMemoryManager* manager = bus->getStatusPushMemoryManager(status);
  if (!failed(status)) {
    pushMemory.allocate(manager->totalBytes(), tStatusRef::of(status));
    manager->attachMemory(&pushMemory, status);
  }
  tAO* ao = bus->getAO(status);
  if (failed(status)) return tOutcome::failed(status, "ao hwtsp: bring-up");
  tModulePtr<tQTM3OutTimerInterruptDispatcher> dispatcher(new tQTM3OutTimerInterruptDispatcher(&ao->outTimer, status));

  nSim::tEepromImageBuilder image(0x100, 0xFF);
  for (uint32_t c = 0; c < kBoardChannels; ++c) image.put32(kField10Base + 4 * c, kInitialCodes[c]);
  tImageAccessor accessor(image.bytes());
  tModulePtr<tSampleField10Map> map(new tSampleField10Map(kBoardChannels, status));
  tModulePtr<tEEPROM> eeprom(new tEEPROM(map.get(), &accessor));
  if (!dispatcher || !map || !eeprom) return tOutcome::failed({kErrOutOfMemory, kSource, "ao hwtsp: bring-up"});

  tBusDescriptor busKind{kBusKindPCIe};
  const tAOCaps aoCaps{kBoardChannels, 0, 0};
  tProductCapsRecord caps{};
  caps.bus = &busKind;
  caps.aoCaps = &aoCaps;
  nVQQTM3R100::tPLLPrimitive pll;
  tModulePtr<tQTM3MultiAO_DACPrimitive> bundle(
      new tQTM3MultiAO_DACPrimitive(&caps, bus.get(), dispatcher.get(), eeprom.get(), &pll, status));
  if (!bundle) return tOutcome::failed({kErrOutOfMemory, kSource, "ao hwtsp: the AO bundle"});
  if (failed(status)) return tOutcome::failed(status, "ao hwtsp: the AO bundle");

  std::printf("AO bundle of %s: %u channels, initial codes", boardTitle(*context.board).c_str(),
              bundle->channelCount());
  for (uint32_t c = 0; c < kBoardChannels; ++c) std::printf(" 0x%04X", kInitialCodes[c]);
  std::printf("\n");

  tQTM3AO_HWTSPControllerPrimitive& hwtsp = *bundle->hwtspController();
  hwtsp.setSettings(pacedSettings(channels), status);
  hwtsp.setTimeout(kWaitMilliseconds);
  hwtsp.commit(status);
  hwtsp.start(status);
  if (failed(status)) return tOutcome::failed(status, "ao hwtsp: commit and start");

  nSim::tOutputUpdateClock updateClock(model, tQTM3AO_HWTSPControllerPrimitive::kStatusPushSlot, kUpdateNanoseconds);
  if (late != 0) updateClock.setUpdate(late, nSim::tOutputUpdateClock::tUpdate::kLate);
  std::vector<int16_t> values(channels.size());
  tStatus2 outcome;
  tRunSummary summary("updates", updates, context.quiet);
  const uint64_t began = nPlatformHarness::tClock::nowNanoseconds();
  for (uint32_t u = 1; u <= updates; ++u) {
    for (size_t i = 0; i < channels.size(); ++i) values[i] = valueOf(u, static_cast<uint32_t>(i));
    tStatus2 update;
    const uint32_t written = hwtsp.write(1, 0, values.data(), nullptr, update);
    const std::string shown = valuesText(channels, values);
    if (failed(update) || written != 1) {
      std::printf("update %u: %s  error %d (%s)\n", u, shown.c_str(), update.getCode(),
                  nameOf(update.getCode()).c_str());
      mergeStatus(outcome, update);
      break;
    }
    summary.update(shown, update.isWarning(), false);
    if (summary.quiet()) continue;
    if (update.isWarning()) {
      std::printf("update %u: %s  late warning %d (%s)\n", u, shown.c_str(), update.getCode(),
                  nameOf(update.getCode()).c_str());
    } else {
      std::printf("update %u: %s  written\n", u, shown.c_str());
    }
  }
  {
    tScratchStatus teardown(outcome);
    hwtsp.stop(teardown);
    hwtsp.cleanup(teardown);
  }
  std::printf("%s\n", summary.line(nPlatformHarness::tClock::nowNanoseconds() - began).c_str());
  if (failed(outcome)) return tOutcome::failed(outcome, "ao hwtsp");
  return tOutcome::done();
}

tOutcome tAOCommand::runGarnetHWTSP(tContext& context) {
  std::vector<uint32_t> channels;
  uint32_t updates = 0;
  if (!parseChannelList(_channelText, kGarnetChannels, channels)) {
    return tOutcome::refused(hostError(kErrIndexOutOfRange, kSource, __LINE__, "ao hwtsp: --channels takes indices below 8, each once"));
  }
  if (!parseU32(_updatesText, updates) || updates == 0 || updates > kMaxUpdates) {
    return tOutcome::refused(hostError(kErrValueTooLarge, kSource, __LINE__, "ao hwtsp: --updates takes 1 to 100000"));
  }
  if (!_lateText.empty()) {
    return tOutcome::refused(hostError(kErrUnsupported, kSource, __LINE__, "ao hwtsp: --late is for the bridge boards' AO only"));
  }
  tVirtualClock clock;
  tStatus2 status;
  tGarnetBoard rig(status);
  if (failed(status)) return tOutcome::failed(status, "ao hwtsp: the Garnet AO bundle");
  rig.describe(boardTitle(*context.board).c_str());

  tGarnetAO_HWTSPControllerPrimitive& hwtsp = *rig.bundle->hwtspController();
  hwtsp.setSettings(pacedSettings(channels), status);
  hwtsp.commit(status);
  hwtsp.start(status);
  if (failed(status)) return tOutcome::failed(status, "ao hwtsp: commit and start");

  std::vector<uint16_t> values(channels.size());
  tStatus2 outcome;
  tRunSummary summary("updates", updates, context.quiet);
  const uint64_t began = nPlatformHarness::tClock::nowNanoseconds();
  for (uint32_t u = 1; u <= updates; ++u) {
    for (size_t i = 0; i < channels.size(); ++i)
      values[i] = static_cast<uint16_t>(valueOf(u, static_cast<uint32_t>(i)));
    tStatus2 update;
    const uint32_t written = hwtsp.write(1, kWaitMilliseconds, values.data(), nullptr, update);
    const std::string shown = valuesText(channels, values);
    if (failed(update) || written != 1) {
      std::printf("update %u: %s  error %d (%s)\n", u, shown.c_str(), update.getCode(),
                  nameOf(update.getCode()).c_str());
      mergeStatus(outcome, update);
      break;
    }
    summary.update(shown, update.isWarning(), false);
    if (!summary.quiet()) std::printf("update %u: %s  %s\n", u, shown.c_str(), update.isWarning() ? "late warning" : "written");
    // The board's update clock: one period between the writes.
    nPlatformHarness::tClock::advance(kUpdateNanoseconds);
  }
  {
    tScratchStatus teardown(outcome);
    hwtsp.stop(teardown);
    hwtsp.cleanup(teardown);
  }
  std::printf("%s\n", summary.line(nPlatformHarness::tClock::nowNanoseconds() - began).c_str());
  std::printf("toggles seen: %u, slot 1 users after cleanup: %u\n", rig.garnet->toggles(),
              rig.bundle->wrapper()->useCount(tGarnetAO_HWTSPControllerPrimitive::kStatusPushSlot));
  if (failed(outcome)) return tOutcome::failed(outcome, "ao hwtsp");
  return tOutcome::done();
}

tOutcome tAOCommand::runBankUpdate(tContext& context) {
  uint32_t mask = 0;
  if (!parseU32(_maskText, mask) || mask > 0xFFFF) {
    return tOutcome::refused(hostError(kErrValueTooLarge, kSource, __LINE__, "ao bank-update: MASK takes 0 to 0xFFFF"));
  }
  tVirtualClock clock;
  tStatus2 status;
  tGarnetBoard rig(status);
  if (failed(status)) return tOutcome::failed(status, "ao bank-update: the Garnet AO bundle");
  rig.describe(boardTitle(*context.board).c_str());
  tGarnetAO_BankPrimitive& bank = *rig.bundle->bank(0);
  bank.setSettings({0, tGarnetAO_BankPrimitive::kPacedByStatusPush}, status);
  bank.commit(status);
  for (uint32_t c = 0; c < rig.bundle->channelCount() && !failed(status); ++c) {
    const int16_t value = static_cast<int16_t>(0x200 + c);
    rig.bundle->getDAC(c, status)->writeSample(&value, status);
  }
  rig.garnet->window().clearLog();
  bank.update(static_cast<uint16_t>(mask), status);
  if (failed(status)) return tOutcome::failed(status, "ao bank-update");
  std::printf("bank 0 update register:");
  for (uint64_t written : rig.garnet->updates(0)) std::printf(" 0x%04" PRIX64, written);
  std::printf("\nslot 0 users while bank 0 is committed: %u\n",
              rig.bundle->wrapper()->useCount(tGarnetAO_BankPrimitive::kStatusPushSlot));
  bank.uncommit(status);
  std::printf("slot 0 users after uncommit: %u\n",
              rig.bundle->wrapper()->useCount(tGarnetAO_BankPrimitive::kStatusPushSlot));
  if (failed(status)) return tOutcome::failed(status, "ao bank-update: uncommit");
  return tOutcome::done();
}

tAOCommand gAOCommand;
tCommandRegistration gRegistration(gAOCommand);

}  // namespace
}  // namespace nVqtess
