/*
 * Writes one set of samples per update and paces the updates by a toggle bit that the board pushes
 * into memory. commit claims the slot, points the helper at the slot's words, waits for the
 * handshake and records the present toggle as the expected one. Each write compares the two to
 * choose the order of kick and store, then flips the expected value. cleanup gives the slot back
 * and sets the channel count to 0; before a first commit has set _port, a write with an update is
 * refused.
 */
#include "primitives/garnet/ao/tGarnetAO_HWTSPControllerPrimitive.h"

#include <cstring>

#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "support/deviceWrittenMemory.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {
constexpr const char* kFile = "tGarnetAO_HWTSPControllerPrimitive";
}  // namespace

tGarnetAO_HWTSPControllerPrimitive::tGarnetAO_HWTSPControllerPrimitive() { setErrorMasks(kLateMask, kOverrunMask); }

tGarnetAO_HWTSPControllerPrimitive::tGarnetAO_HWTSPControllerPrimitive(
    iOutputTimingController* timing, tOutTimer* outTimer, tAO* ao, tStatusPushMemoryManager* memory, tGarnet* garnet,
    tRefCountingStatusPushMemManagerWrapper* wrapper, tStatus2& status)
    : tQTM3OutputHWTSPControllerPrimitive(timing, outTimer, memory, kStatusPushSlot, status) {
  setErrorMasks(kLateMask, kOverrunMask);
  if (failed(status)) return;
  if (ao == nullptr || garnet == nullptr || wrapper == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  if (memory->slotCount() <= kStatusPushSlot) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return;
  }
  if (!holdNew(_helper, new tGarnetStatusPushHelper(), status, kFile, __LINE__)) return;
  // The memory may be bound only later; commit points the words again.
  tStatus2 dropped;
  _helper->setWatched(memory->getFirstWordAddress(kStatusPushSlot, dropped));
  // Assigned last, so any failure above leaves _garnet null and ready() refuses the controller.
  _ao = ao;
  _garnet = garnet;
  _memory = memory;
  _wrapper = wrapper;
}

bool tGarnetAO_HWTSPControllerPrimitive::ready(tStatus2& status) const {
  if (!usable(status)) return false;
  if (_helper && _garnet != nullptr) return true;
  setStatus(status, kErrMissingObject, kFile, __LINE__);
  return false;
}

bool tGarnetAO_HWTSPControllerPrimitive::pointWords(tStatus2& status) {
  if (failed(status)) return false;
  if (_memory->slotCount() <= kStatusPushSlot) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return false;
  }
  // Word 1 is the watched word, word 0 handshake word B, the trailer after
  // the slot's descriptors handshake word A.
  volatile uint32_t* first = _memory->getFirstWordAddress(kStatusPushSlot, status);
  volatile uint32_t* trailer = _memory->getTrailerWordAddress(kStatusPushSlot, status);
  if (failed(status)) return false;
  _helper->setWatched(first);
  // first points to word 1, so one step back, four bytes, is word 0.
  _helper->beginHandshake(trailer, first - 1);
  return true;
}

void tGarnetAO_HWTSPControllerPrimitive::commit(tStatus2& status) {
  if (!ready(status)) return;
  const tOutputHWTSPSettingsData& s = settings();
  if (s.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  const size_t count = s.channels.size();
  // Checked before the base's commit and the slot, so a refused list leaves nothing to undo.
  if (count > kMaxChannels) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
    return;
  }
  _kickRegister = &_ao->regArray0x00W[0];
  _port = &_garnet->directDataRegMap.reg4000;
  _writeMode = s.writeMode;
  _channelCount = static_cast<uint32_t>(count);
  tQTM3OutputHWTSPControllerPrimitive::commit(status);
  if (failed(status)) return;
  // Held once however often commit runs. The flag is stored even when the status has failed, so
  // the cleanup below gives back a slot that was counted.
  if (!_holdsSlot) {
    bool counted = false;
    _wrapper->acquireSlot(kStatusPushSlot, status, &counted);
    _holdsSlot = counted;
  }
  // The helper gets its words before the control bit is set and before the wait, which works on
  // those words.
  if (pointWords(status)) _wrapper->setSlotControlBit2(kStatusPushSlot, status);
  _helper->waitForBothChange(status);
  if (failed(status)) {
    tScratchStatus undo(status);
    cleanup(undo);
    return;
  }
  // The mask comes first because current() is read through it. If the toggle stands at 1, expected
  // becomes 1, and a first write that still finds 1 kicks at once.
  _helper->setMask(kToggleMask);
  // The board is idle: the toggle as it stands marks "taken". Only the
  // masked bits count, or a word with other bits set would never match.
  _helper->setExpected(_helper->current());
}

void tGarnetAO_HWTSPControllerPrimitive::cleanup(tStatus2& status) {
  if (failed(status)) return;
  if (_holdsSlot && _wrapper != nullptr) {
    tScratchStatus step(status);
    _wrapper->releaseSlot(kStatusPushSlot, step);
    // Cleared whether or not the release succeeded, so a second cleanup does not lower the shared
    // count again.
    _holdsSlot = false;
  }
  {
    // A separate status lets the base's cleanup run even when the release failed.
    tScratchStatus step(status);
    tQTM3OutputHWTSPControllerPrimitive::cleanup(step);
  }
  _channelCount = 0;
}

void tGarnetAO_HWTSPControllerPrimitive::kick(tStatus2& status) {
  if (_kickRegister != nullptr) _kickRegister->write(0, &status);
}

bool tGarnetAO_HWTSPControllerPrimitive::storeValues(const uint16_t* values, tStatus2& status) {
  for (uint32_t i = 0; i < _channelCount; ++i) {
    // Tested before each value, so a stop can leave a set partly stored; the false makes write
    // return 0. With no channels the loop is skipped and only the status decides.
    if (_timer.hasExpired() || failed(status) || aborted()) return false;
    uint16_t value;
    std::memcpy(&value, values + i, sizeof value);
    _port->write(value, &status);
  }
  return !failed(status);
}

void tGarnetAO_HWTSPControllerPrimitive::lateCheck(tStatus2& status) const {
  tLintelOutputHWTSPController* bridge = bridgeController();
  // With a lateLimit of 2, a count of 2 passes and 3 is reported: as an error when allowLate is 0,
  // otherwise as a warning that does not replace one already pending.
  if (failed(status) || bridge == nullptr || bridge->writesSinceStart() <= settings().lateLimit) return;
  if (settings().allowLate == 0) {
    setStatus(status, kErrHWTSPLateUpdate, kLateSource, kLateErrorLine);
  } else if (!status.isWarning()) {
    setStatus(status, kWarnHWTSPLateUpdate, kLateSource, kLateWarningLine);
  }
}

uint32_t tGarnetAO_HWTSPControllerPrimitive::write(uint32_t updateCount, uint32_t timeout, const void* values, void*,
                                                   tStatus2& status) {
  if (failed(status)) return 0;
  if (updateCount > 1) {
    setStatus(status, kErrHWTSPOneUpdatePerWrite, kFile, __LINE__);
    return 0;
  }
  // Nothing to write: the buffer was declared empty.
  if (updateCount == 0) return 0;
  if (!ready(status)) return 0;
  if (_port == nullptr) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
    return 0;
  }
  // A null buffer is accepted when the committed list is empty, because storeValues then reads
  // nothing.
  if (values == nullptr && _channelCount != 0) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return 0;
  }
  const auto* samples = static_cast<const uint16_t*>(values);
  _timer.initializeAndStart(timeout);
  bool stored = false;
  // Say expected and toggle are both 1: this write kicks, stores and flips expected to 0. If the
  // next write still finds 1, the board has not taken that update, so it stores, waits for 0,
  // kicks and flips expected back to 1.
  if (_helper->current() == _helper->expected()) {
    kick(status);
    stored = storeValues(samples, status);
  } else {
    // Lateness is judged only on this path, where the previous update is still pending.
    lateCheck(status);
    stored = storeValues(samples, status);
    _helper->waitForMaskedValue(_timer, status);
    kick(status);
  }
  _helper->flipExpected();

  uint32_t word = 0;
  tLintelOutputHWTSPController* bridge = bridgeController();
  // After a failure, or with no bridge, word stays 0, which has neither the late nor the overrun
  // bit set.
  if (!failed(status) && bridge != nullptr) {
    if (const volatile uint32_t* pushed = bridge->dataWord()) word = nDeviceMemory::loadWord(pushed);
    bridge->noteSampleSetWritten();
  }
  checkErrors(word, status);

  // The abort is tested first, so a write that was aborted and also ran out of time ends as
  // aborted.
  if (aborted()) {
    endAbortedWrite(0, 1, status);
  } else if (_timer.hasExpired()) {
    setStatus(status, kErrHWTSPWaitTimedOut, kFile, __LINE__);
  }
  // A 1 says that all values reached the port; the status has to be read as well, since the wait
  // for the toggle can still have timed out.
  return stored ? 1 : 0;
}

}  // namespace nVQTESSP100
