// The Beryl board's own block in a bridge model's window (0x40000 into the
// board window, behind the QTM3 region; the bridge model needs a window of
// 0x60000 bytes): the temperature-sensor interface's first read word
// (0x210 into the block) holds the reading, and the single-chip I/O block's
// register 0x0C (0x100C into the block) reports a selection in progress in
// bit 8 of its read view from a write until a number of reads later, or
// for good. The input-mode switch 0x20 (0x1020 into the block) reads the
// present mode: bits 0 and 2 set after 5 was written (internal sources),
// clear after 10 (differential pairs); other values leave it. Everything
// else of the block is plain memory.
#pragma once

#include <cstdint>

#include "lintelBridgeModel.h"

namespace nSim {

class tBerylBoardModel {
 public:
  static constexpr uint32_t kBoardOffset = 0x40000;
  static constexpr uint32_t kTemperature = kBoardOffset + 0x210;
  static constexpr uint32_t kSelection = kBoardOffset + 0x1000 + 0x0C;
  static constexpr uint32_t kSelectionBusy = 1u << 8;
  static constexpr uint32_t kModeSwitch = kBoardOffset + 0x1000 + 0x20;
  static constexpr uint32_t kInternalModeView = 0x5;

  struct tOptions {
    uint32_t temperatureWord = 0x0000017Fu;
    uint32_t busyReads = 2;  // reads of 0x0C that still show bit 8 after a write
    bool busyNever = false;  // bit 8 never clears after a write
    uint32_t modeView = 0;   // 0x20 as it reads before any switch
  };

  explicit tBerylBoardModel(tLintelBridgeModel& bridge) : tBerylBoardModel(bridge, tOptions{}) {}
  tBerylBoardModel(tLintelBridgeModel& bridge, const tOptions& options);
  tBerylBoardModel(const tBerylBoardModel&) = delete;
  tBerylBoardModel& operator=(const tBerylBoardModel&) = delete;

  void setTemperatureWord(uint32_t word);
  // The write view of 0x0C as last written; reads of the read view.
  uint32_t selection() const { return _selection; }
  uint32_t selectionReads() const { return _selectionReads; }
  uint32_t modeView() const { return _modeView; }

 private:
  tSimRegisterWindow& _window;
  tOptions _options;
  uint32_t _selection = 0;
  bool _busy = false;
  uint32_t _busyLeft = 0;
  uint32_t _selectionReads = 0;
  uint32_t _modeView = 0;
};

}  // namespace nSim
