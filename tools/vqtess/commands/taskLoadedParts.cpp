// The board parts' models on a driver-loaded board. On a bridge board the
// driver built each part over the board's one window; a script's `rig NAME` step
// puts the part's register models behind that window at the part's place
// in the QTM3 window, so that what the driver's primitives write and poll
// behaves as the part does, and shows what the part saw as the rig of that
// name shows it. The simulated clock is virtual while a part is there, as
// under the rigs. Under a USB board's driver the parts are the in-process
// device's objects, which already serve them: the step adds nothing behind
// them and shows what they got.
#include <cinttypes>
#include <cstdio>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "boardLogicModel.h"
#include "changeDetectionModel.h"
#include "digitalBlocksModel.h"
#include "harness/clock.h"
#include "inTimerModel.h"
#include "lintelBridgeModel.h"
#include "outTimerModel.h"
#include "braiddevice/simBraidBoard.h"
#include "support/status.h"
#include "taskRigs.h"
#include "usbDriverBoard.h"

namespace nVqtess {
namespace {

// Where the bridge maps the QTM3 window, and the blocks in it.
constexpr uint32_t kQtm3 = 0x20000;
constexpr uint32_t kAIBlock = kQtm3 + 0x270;
constexpr uint32_t kAOBlock = kQtm3 + 0x400;
constexpr uint32_t kMostDacChannels = 16;

// The status block's 16-bit word the board's top dispatcher hands the DI
// block (its entry 6).
constexpr size_t kDIStatusWordByte = 2 * 6;

// What every loaded part shares: the virtual clock, and the board's window
// whose log shows what the steps did.
class tLoadedPart : public tRig {
 public:
  explicit tLoadedPart(nSim::tLintelBridgeModel& model) : _model(model) {
    nPlatformHarness::tClock::setYieldStep(1'000);
    // What the bring-up wrote is the driver's, not the task's.
    _model.window().clearLog();
  }
  // The driver parked the part: nothing to park.
  void park(nTaskHarness::tTaskHarness&, tStatus2&) override {}

 protected:
  nPlatformHarness::tVirtualClockScope _clock;
  nSim::tLintelBridgeModel& _model;
};

// ao-dac: the DAC writes the task made, as the rig prints them.
class tLoadedAODac final : public tLoadedPart {
 public:
  using tLoadedPart::tLoadedPart;
  void report() override {
    for (const auto& access : _model.window().writes()) {
      if (access.offset >= kAOBlock && access.offset < kAOBlock + 4 * kMostDacChannels && access.width == 4)
        std::printf("  AO DAC[%u] <- 0x%08" PRIX64 "\n", (access.offset - kAOBlock) / 4, access.value);
    }
  }
};

// ao-generation: the AO block's output timer and FIFO (out-timer model),
// its updates on the virtual clock; and, as the board acknowledges a
// single-point update, one update period after the DAC writes of an update
// the AO block's status-push slot takes the update's status: its first
// word 0 (no late bits), its trailer's low byte counting the updates.
class tLoadedAOGeneration final : public tLoadedPart {
 public:
  static constexpr uint32_t kSinglePointSlot = 1;
  static constexpr uint32_t kStatusWord = 1;
  static constexpr uint32_t kTrailerWord = 2;
  static constexpr uint64_t kUpdateNanoseconds = 1'000;

  explicit tLoadedAOGeneration(nSim::tLintelBridgeModel& model)
      : tLoadedPart(model), _timer(model.window(), nSim::tOutTimerModel::tLayout::ao(kAOBlock)) {
    for (uint32_t c = 0; c < kMostDacChannels; ++c) {
      model.window().onWrite(kAOBlock + 4 * c, [this](nSim::tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {
        uint64_t none = 0;
        _updateDue.compare_exchange_strong(none, nPlatformHarness::tClock::nowNanoseconds() + kUpdateNanoseconds);
      });
    }
    nPlatformHarness::tClock::setAdvanceObserver(&tLoadedAOGeneration::observeClock, this);
  }
  ~tLoadedAOGeneration() override {
    nPlatformHarness::tClock::setAdvanceObserver(nullptr, nullptr);
    for (uint32_t c = 0; c < kMostDacChannels; ++c)
      _model.window().onWrite(kAOBlock + 4 * c, [](nSim::tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {});
  }
  void report() override {
    reportOutTimer(_timer);
    std::printf("  the board acknowledged %u single-point update(s)\n", _acknowledged.load());
  }

 private:
  static void observeClock(void* context, uint64_t now) {
    auto* self = static_cast<tLoadedAOGeneration*>(context);
    self->_timer.sync();
    self->acknowledge(now);
  }
  // One update acknowledged once, by whoever moves the clock past it; no
  // lock of the model's is held across the push, which takes the window's
  // (a register hook takes them the other way round). A slot the endpoint
  // does not push takes nothing, and counts nothing.
  void acknowledge(uint64_t now) {
    uint64_t due = _updateDue.load();
    if (due == 0 || now < due || !_updateDue.compare_exchange_strong(due, 0)) return;
    const auto next = static_cast<uint8_t>(_sequence.load() + 1);
    if (!_model.pushSlotWord(kSinglePointSlot, kStatusWord, 0)) return;
    if (!_model.pushSlotWord(kSinglePointSlot, kTrailerWord, next)) return;
    _sequence.store(next);
    ++_acknowledged;
  }

  nSim::tOutTimerModel _timer;
  std::atomic<uint64_t> _updateDue{0};
  std::atomic<uint8_t> _sequence{0};
  std::atomic<uint32_t> _acknowledged{0};
};

// ai-scan: the AI block's input timer (in-timer model) with two runs of 4
// scans of 3 channels, 0x1000 x (channel + 1) + scan, the second run's
// scans from 0x10 on. A Quartz or Jasper board's front end programs its
// scan list in the board logic: under each step the channel selects
// (0x0D) and range codes (0x0E) the step wrote, in pairs.
class tLoadedAIScan final : public tLoadedPart {
 public:
  static constexpr uint32_t kChannels = 3;
  static constexpr uint32_t kScans = 4;
  static constexpr uint64_t kSamplePeriod = 5'000;
  static constexpr uint32_t kChannelSelect = 0x0D;
  static constexpr uint32_t kRangeCode = 0x0E;

  tLoadedAIScan(nSim::tLintelBridgeModel& model, nSim::tBoardLogicModel& logic)
      : tLoadedPart(model), _timer(model.window(), kAIBlock), _logic(logic), _seen(logic.log().size()) {
    std::vector<std::vector<uint32_t>> table;
    for (uint32_t run = 0; run < 2; ++run) {
      for (uint32_t k = 0; k < kScans; ++k) {
        std::vector<uint32_t> row;
        for (uint32_t c = 0; c < kChannels; ++c) row.push_back(0x1000 * (c + 1) + 0x10 * run + k);
        table.push_back(row);
      }
    }
    _timer.setScanTable(table, kSamplePeriod);
  }
  std::string afterStep(nTaskHarness::tTaskHarness&, const nTaskHarness::tStep&,
                        const nTaskHarness::tStepResult&) override {
    const std::vector<nSim::tBoardLogicModel::tEntry> log = _logic.log();
    std::string text;
    for (size_t k = _seen; k < log.size(); ++k) {
      const nSim::tBoardLogicModel::tEntry& entry = log[k];
      if (!entry.write || entry.refused) continue;
      if (entry.offset == kChannelSelect) _channel = static_cast<uint32_t>(entry.value);
      if (entry.offset != kRangeCode) continue;
      char line[96];
      std::snprintf(line, sizeof line, "       scan list: channel %u, range code %u\n", _channel,
                    static_cast<unsigned>(entry.value));
      text += line;
    }
    _seen = log.size();
    return text;
  }

 private:
  nSim::tInTimerModel _timer;
  nSim::tBoardLogicModel& _logic;
  size_t _seen;
  uint32_t _channel = 0;
};

// cdio: the board's static digital lines (digital-blocks model): port 0's
// lines read back what it drives. Under each step the PFI terminals the
// step took from routing or gave back.
class tLoadedCDIO : public tLoadedPart {
 public:
  explicit tLoadedCDIO(nSim::tLintelBridgeModel& model) : tLoadedPart(model), _blocks(model.window(), options()) {}
  void park(nTaskHarness::tTaskHarness& harness, tStatus2&) override { _harness = &harness; }
  void stepDetail(std::string& detail) override {
    if (_harness != nullptr) pfiTerminalChanges(*_harness, _taken, detail);
  }
  void report() override {
    std::string last;
    stepDetail(last);
    if (!last.empty()) std::printf("  the task's teardown:\n%s", last.c_str());
    std::printf("  port 0 lines 0x%08" PRIX32 ", driven 0x%08" PRIX32 "\n", _blocks.port0Levels(),
                _blocks.port0Driven());
  }

 protected:
  static nSim::tDigitalBlocksModel::tOptions options() {
    nSim::tDigitalBlocksModel::tOptions o;
    o.base = kQtm3;
    return o;
  }

  nSim::tDigitalBlocksModel _blocks;

 private:
  nTaskHarness::tTaskHarness* _harness = nullptr;
  bool _taken[kPFITerminals] = {};
};

// dio: the same lines with change detection in the DI block; a change's
// interrupt comes through the bridge's status push, as the board raises
// it, to the DI block's dispatcher the board device hooked up.
class tLoadedDIO final : public tLoadedCDIO {
 public:
  explicit tLoadedDIO(nSim::tLintelBridgeModel& model) : tLoadedCDIO(model), _changes(_blocks) {
    _changes.onDIInterrupt([this](uint32_t word) {
      uint8_t block[64] = {};
      block[kDIStatusWordByte] = static_cast<uint8_t>(word);
      block[kDIStatusWordByte + 1] = static_cast<uint8_t>(word >> 8);
      _model.raiseInterrupt({}, block);
    });
  }
  bool driveLines(uint32_t port0, uint32_t pfi, std::string& detail) override {
    driveOutsideLines(_changes, _changesSeen, port0, pfi, detail);
    return true;
  }

 private:
  nSim::tChangeDetectionModel _changes;
  size_t _changesSeen = 0;
};


// What the USB parts share: the in-process device the driver talks to.
class tUsbPart : public tRig {
 public:
  explicit tUsbPart(tUsbDriverBoard& board) : _device(*board.inProcessDevice()) {}
  // The driver parked the part: nothing to park.
  void park(nTaskHarness::tTaskHarness&, tStatus2&) override {}

 protected:
  nSim::tSimBraidBoard& _device;
};

// ao-dac: what the device's DAC objects got: each sample set (method 9)
// under the step that sent it, each channel's DAC at the end.
class tUsbAODac final : public tUsbPart {
 public:
  explicit tUsbAODac(tUsbDriverBoard& board) : tUsbPart(board), _shown(_device.analog().sampleSets.size()) {}
  void stepDetail(std::string& detail) override {
    const auto& sets = _device.analog().sampleSets;
    for (; _shown < sets.size(); ++_shown) {
      detail += "       DAC sample set:";
      const auto& [values, ids] = sets[_shown];
      for (size_t k = 0; k < values.size(); ++k) {
        char one[48];
        std::snprintf(one, sizeof one, "%s 0x%04" PRIX32 " to DAC %u", k == 0 ? "" : ",", values[k],
                      k < ids.size() ? ids[k] : 0xFFFFu);
        detail += one;
      }
      detail += "\n";
    }
  }
  void report() override {
    for (const auto& [channel, dac] : _device.analog().dacs) {
      std::printf("  AO DAC[%u]: %s, configured %" PRIu32 " time(s), %" PRIu32 " value(s), the last 0x%04" PRIX32
                  "\n",
                  channel, dac.enabled ? "enabled" : "disabled", dac.configurations, dac.values, dac.lastValue);
    }
  }

 private:
  size_t _shown;
};

// ai-scan: what the scanning front end's scan list got (its words since
// the list's start) and each read the immediate tap served.
class tUsbAIScan final : public tUsbPart {
 public:
  explicit tUsbAIScan(tUsbDriverBoard& board)
      : tUsbPart(board), _tap(board.inProcessAnalog()->tap), _reads(_tap.reads().size()) {}
  void stepDetail(std::string& detail) override {
    // The scanning front end's list, or the channel table of the others.
    const nSim::tSimScanningFrontEnd& scanning = _device.analog().scanning;
    const nSim::tSimNonScanningFrontEnd& table = _device.analog().nonScanning;
    if (scanning.listStarts != _listStarts || scanning.words.size() != _words) {
      _listStarts = scanning.listStarts;
      _words = scanning.words.size();
      detail += wordsLine("scan list", scanning.words);
    }
    if (table.tableStarts != _tableStarts || table.table.size() != _entries) {
      _tableStarts = table.tableStarts;
      _entries = table.table.size();
      detail += wordsLine("channel table", table.table);
    }
    // A run of like reads (a wait that polls) is one line.
    const std::vector<nSim::tSimTapRead>& reads = _tap.reads();
    while (_reads < reads.size()) {
      const nSim::tSimTapRead& read = reads[_reads];
      size_t same = 1;
      while (_reads + same < reads.size() && reads[_reads + same].asked == read.asked &&
             reads[_reads + same].sent == read.sent)
        ++same;
      detail += "       tap read: " + std::to_string(read.asked) + " sample(s) asked, " + std::to_string(read.sent) +
                " sent" + (same > 1 ? " (" + std::to_string(same) + " times)" : std::string()) + "\n";
      _reads += same;
    }
  }
  void report() override {
    std::printf("  the tap: opened %" PRIu32 " time(s), %" PRIu32 " samples per scan, %" PRIu32
                " bytes per sample, %" PRIu64 " samples sent\n",
                _tap.opens(), _tap.samplesPerScan(), _tap.bytesPerSample(), _tap.samplesSent());
  }

 private:
  static std::string wordsLine(const char* what, const std::vector<uint16_t>& words) {
    std::string line = std::string("       ") + what + ":";
    for (uint16_t word : words) {
      char one[16];
      std::snprintf(one, sizeof one, " 0x%04X", word);
      line += one;
    }
    return line + "\n";
  }

  nSim::tSimImmediateTap& _tap;
  size_t _reads;
  uint32_t _listStarts = 0;
  size_t _words = 0;
  uint32_t _tableStarts = 0;
  size_t _entries = 0;
};

}  // namespace

std::unique_ptr<tRig> loadedAODac(tContext&, tBoardRig& board, tStatus2& status) {
  return madeRig<tLoadedAODac>(status, rigModel(board));
}
std::unique_ptr<tRig> loadedAOGeneration(tContext&, tBoardRig& board, tStatus2& status) {
  return madeRig<tLoadedAOGeneration>(status, rigModel(board));
}
std::unique_ptr<tRig> loadedAIScan(tContext&, tBoardRig& board, tStatus2& status) {
  return madeRig<tLoadedAIScan>(status, rigModel(board), rigLogic(board));
}
std::unique_ptr<tRig> loadedCDIO(tContext&, tBoardRig& board, tStatus2& status) {
  return madeRig<tLoadedCDIO>(status, rigModel(board));
}
std::unique_ptr<tRig> loadedDIO(tContext&, tBoardRig& board, tStatus2& status) {
  return madeRig<tLoadedDIO>(status, rigModel(board));
}

// The in-process device is the part; over the simulator program there is
// none to show.
template <class tPart>
std::unique_ptr<tRig> usbPart(tUsbDriverBoard& board, tStatus2& status) {
  if (board.inProcessDevice() == nullptr) {
    setStatus(status, kErrUnsupported, "taskLoadedParts", __LINE__);
    return nullptr;
  }
  return madeRig<tPart>(status, board);
}
std::unique_ptr<tRig> usbAODac(tContext&, tUsbDriverBoard& board, tStatus2& status) {
  return usbPart<tUsbAODac>(board, status);
}
std::unique_ptr<tRig> usbAIScan(tContext&, tUsbDriverBoard& board, tStatus2& status) {
  return usbPart<tUsbAIScan>(board, status);
}

}  // namespace nVqtess
