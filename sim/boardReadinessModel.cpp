/*
 * Plays a board's readiness through callbacks on the bridge model's window. Each status read goes
 * through ready(), which counts it and weighs it against the stage's settings, while writes of
 * 0x202 to the command register count the bring-ups that open the stages. The callbacks capture
 * this object, so it must live as long as they can be called.
 */
#include "boardReadinessModel.h"

namespace nSim {

namespace {
constexpr uint32_t kControl58 = 0x58;
constexpr uint32_t kStatus448 = 0x448;
constexpr uint32_t kCommand = 0x688;
constexpr uint32_t kStatus68C = 0x68C;
constexpr uint32_t kStartLastStage = 0x202;
}  // namespace

tBoardReadinessModel::tBoardReadinessModel(tLintelBridgeModel& bridge, const tOptions& options) {
  _58.stage = options.control58;
  _448.stage = options.status448;
  _68C.stage = options.status68C;
  _missedBringUps = options.missedBringUps;
  tSimRegisterWindow& w = bridge.window();
  // The stages before the command belong to the bring-up after the last
  // one; the stage after it to the bring-up that wrote it.
  w.onRead(kControl58, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    // With missedBringUps 1 this stage stays closed until the first 0x202 has been written. Reads
    // made while it is closed still count towards pollsBeforeReady.
    return _58.ready(_commandWrites >= _missedBringUps) ? 0x2 : 0x3;
  });
  // What is written here does not affect the read view, which follows the stage alone.
  w.onWrite(kControl58, [](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {});
  w.onRead(kStatus448, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    return _448.ready(_commandWrites >= _missedBringUps) ? 0x20 : 0xFFFFFFDFu;
  });
  w.onWrite(kCommand, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    if (value != kStartLastStage) return;
    _commandWritten = true;
    ++_commandWrites;
  });
  w.onRead(kCommand, [](tSimRegisterWindow& win, uint32_t offset, uint32_t width) -> uint64_t {
    return win.writtenValue(offset, width);
  });
  w.onRead(kStatus68C, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    // The comparison is strict because the current bring-up's own command is already counted: with
    // missedBringUps 1 the first 0x202 gives 1 > 1, not ready, and the second gives 2 > 1.
    return _68C.ready(_commandWritten && _commandWrites > _missedBringUps) ? 0xF0 : 0x70;
  });
}

tBoardReadinessModel::tOptions tBoardReadinessModel::neverReady() {
  tOptions o;
  o.control58.never = o.status448.never = o.status68C.never = true;
  return o;
}

tBoardReadinessModel::tOptions tBoardReadinessModel::readyAfter(uint32_t polls) {
  tOptions o;
  // With polls 2, reads one and two show not ready and the third shows ready, counted for each
  // register separately.
  o.control58.pollsBeforeReady = o.status448.pollsBeforeReady = o.status68C.pollsBeforeReady = polls;
  return o;
}

tBoardReadinessModel::tOptions tBoardReadinessModel::lateBy(uint32_t bringUps) {
  tOptions o;
  o.missedBringUps = bringUps;
  return o;
}

uint32_t tBoardReadinessModel::reads(uint32_t offset) const {
  switch (offset) {
    case kControl58: return _58.reads;
    case kStatus448: return _448.reads;
    case kStatus68C: return _68C.reads;
    default: return 0;
  }
}

}  // namespace nSim
