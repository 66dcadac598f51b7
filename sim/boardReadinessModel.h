// The readiness handshake of a board that comes up after its Lintel bridge
// (Garnet, Beryl), over a bridge model's window: three status registers
// that show the board ready at once, after a number of polls, or never,
// and the command register the driver writes between them.
//
//   0x58   bits 0..1 read 2 when ready (3 before)
//   0x448  bit 5 set when ready (every other bit set before)
//   0x688  the command; 0x202 starts the last stage (logged by the window)
//   0x68C  bits 4..7 all set when ready, and only once 0x202 was written
//          to 0x688 (three of the four before)
//
// A late board misses a number of bring-ups whole (each wait's write of
// 0x202 ends one): every stage reads not ready until then, however long
// the wait polls, and ready from the next bring-up on.
//
// The not-ready values carry bits a careless test of the ready condition
// would take for it. Installing the model replaces the bridge model's own
// behaviour of these registers (the reboot's), so a test uses one or the
// other.
#pragma once

#include <cstdint>

#include "lintelBridgeModel.h"

namespace nSim {

class tBoardReadinessModel {
 public:
  struct tStage {
    uint32_t pollsBeforeReady = 0;  // reads that still show not ready
    bool never = false;
  };
  struct tOptions {
    tStage control58;
    tStage status448;
    tStage status68C;
    uint32_t missedBringUps = 0;
  };

  explicit tBoardReadinessModel(tLintelBridgeModel& bridge) : tBoardReadinessModel(bridge, tOptions{}) {}
  tBoardReadinessModel(tLintelBridgeModel& bridge, const tOptions& options);
  tBoardReadinessModel(const tBoardReadinessModel&) = delete;
  tBoardReadinessModel& operator=(const tBoardReadinessModel&) = delete;

  // A board that never comes up: every stage not ready, for good.
  static tOptions neverReady();
  // Every stage ready after `polls` reads.
  static tOptions readyAfter(uint32_t polls);
  // Not there for the first `bringUps` bring-ups, then ready at once.
  static tOptions lateBy(uint32_t bringUps);

  // The board comes up: every stage reads ready from now on (a board that
  // was late at one bring-up and is there at the next).
  void comeUp() {
    _58.stage = _448.stage = _68C.stage = tStage{};
    _missedBringUps = 0;
  }

  uint32_t reads(uint32_t offset) const;
  bool commandWritten() const { return _commandWritten; }
  // The 0x202 writes so far: the bring-ups that reached the last stage.
  uint32_t commandWrites() const { return _commandWrites; }

 private:
  struct tStageState {
    tStage stage;
    uint32_t reads = 0;
    bool ready(bool allowed) {
      ++reads;
      if (!allowed || stage.never) return false;
      return reads > stage.pollsBeforeReady;
    }
  };

  tStageState _58;
  tStageState _448;
  tStageState _68C;
  bool _commandWritten = false;
  uint32_t _commandWrites = 0;
  uint32_t _missedBringUps = 0;
};

}  // namespace nSim
