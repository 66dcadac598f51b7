// The Beryl board's own block in a bridge model's window (0x40000 into the
// board window, behind the QTM3 region; the bridge model needs a window of
// 0x60000 bytes): the temperature-sensor interface's first read word
// (0x210 into the block) holds the reading, and the single-chip I/O block's
// register 0x0C (0x100C into the block) reports a selection in progress in
// bit 8 of its read view from a write until a number of reads later, or
// for good. The input-mode switch 0x20 (0x1020 into the block) reads the
// present mode: bits 0 and 2 set after 5 was written (internal sources),
// clear after 10 (differential pairs); other values leave it. The
// converter-timing register 0x10 (0x1010 into the block) reads busy in bit
// 0 from each write until a number of reads later, or for good, and its
// bit 5 is the PLL-follow state, which a write takes from its bit 5 only
// when its bit 4 asks for the change. Everything else of the block is
// plain memory. The board's AI interrupt comes as a status byte that the
// bridge pushes at offset 24 of its status block.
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
  static constexpr uint32_t kTimingControl = kBoardOffset + 0x1000 + 0x10;
  static constexpr uint32_t kTimingBusy = 1u << 0;
  static constexpr uint32_t kFollowChange = 1u << 4;
  static constexpr uint32_t kFollowState = 1u << 5;
  static constexpr uint32_t kAIStatusByteOffset = 24;

  struct tOptions {
    uint32_t temperatureWord = 0x0000017Fu;
    uint32_t busyReads = 2;  // reads of 0x0C that still show bit 8 after a write
    bool busyNever = false;  // bit 8 never clears after a write
    uint32_t modeView = 0;   // 0x20 as it reads before any switch
    uint32_t timingBusyReads = 2;  // reads of 0x10 that still show bit 0 after a write
    bool timingBusyNever = false;  // bit 0 never clears after a write
    bool following = false;        // the PLL-follow state before any change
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
  bool following() const { return _following; }
  uint32_t timingReads() const { return _timingReads; }
  // The bridge pushes a status block with this byte at offset 24 and
  // raises its interrupt; whether the proxy claimed it.
  bool pushAIStatus(uint8_t statusByte);

 private:
  tLintelBridgeModel& _bridge;
  tSimRegisterWindow& _window;
  tOptions _options;
  uint32_t _selection = 0;
  bool _busy = false;
  uint32_t _busyLeft = 0;
  uint32_t _selectionReads = 0;
  uint32_t _modeView = 0;
  bool _following = false;
  bool _timingBusy = false;
  uint32_t _timingBusyLeft = 0;
  uint32_t _timingReads = 0;
};

}  // namespace nSim
