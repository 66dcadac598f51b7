/*
 * Gives a few registers of the board block live behaviour through callbacks on the bridge model's
 * window. A write to the timing or selection register starts a busy period, and the reads that
 * follow count it down, so progress depends on polling and not on time. The callbacks capture this
 * object, so it has to outlive their use.
 */
#include "berylBoardModel.h"

namespace nSim {

tBerylBoardModel::tBerylBoardModel(tLintelBridgeModel& bridge, const tOptions& options)
    : _bridge(bridge),
      _window(bridge.window()),
      _options(options),
      _modeView(options.modeView),
      _following(options.following) {
  _window.onWrite(kTimingControl, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    // Written alone, 0x20 leaves the state as it is; 0x30 sets it and 0x10 clears it. The busy
    // period starts in all three cases.
    if ((value & kFollowChange) != 0) _following = (value & kFollowState) != 0;
    _timingBusy = true;
    _timingBusyLeft = _options.timingBusyReads;
  });
  _window.onRead(kTimingControl, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    ++_timingReads;
    const uint32_t state = _following ? kFollowState : 0;
    if (!_timingBusy) return state;
    // With timingBusyReads 2, two reads show busy while the count goes 2, 1, 0, and the third read
    // ends it.
    if (!_options.timingBusyNever && _timingBusyLeft == 0) {
      _timingBusy = false;
      return state;
    }
    // With timingBusyNever the reads go on after the count is used up, so the test keeps it from
    // wrapping below 0.
    if (_timingBusyLeft != 0) --_timingBusyLeft;
    return state | kTimingBusy;
  });
  _window.onWrite(kModeSwitch, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    if ((value & 0xF) == 0xA) _modeView = 0;
    if ((value & 0xF) == 0x5) _modeView = kInternalModeView;
  });
  _window.onRead(kModeSwitch, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t { return _modeView; });
  _window.setReadValue(kTemperature, 4, options.temperatureWord);
  _window.onWrite(kSelection, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    _selection = static_cast<uint32_t>(value);
    _busy = true;
    // A write during a busy period starts the count afresh.
    _busyLeft = _options.busyReads;
  });
  _window.onRead(kSelection, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    ++_selectionReads;
    // The read view echoes the selection in its low four bits.
    const uint32_t low = _selection & 0xF;
    if (!_busy) return low;
    if (!_options.busyNever && _busyLeft == 0) {
      _busy = false;
      return low;
    }
    if (_busyLeft != 0) --_busyLeft;
    return low | kSelectionBusy;
  });
}

bool tBerylBoardModel::pushAIStatus(uint8_t statusByte) {
  uint8_t block[64] = {};
  block[kAIStatusByteOffset] = statusByte;
  return _bridge.raiseInterrupt({0}, block);
}

void tBerylBoardModel::setTemperatureWord(uint32_t word) { _window.setReadValue(kTemperature, 4, word); }

}  // namespace nSim
