/*
 * Waits for the device to push a status word and hands that word back. configure must succeed
 * before wait, because it picks the wait routine and stores the two word addresses that wait
 * insists on. start then puts counters and slot into a matching zero state. Each wait samples the
 * sequence byte, blocks until it moves, compares the sample with _lastSequence to find lateness,
 * and stores the new value for the next comparison.
 */
#include "qtm3/bridge/tLintelOutputHWTSPController.h"

#include "hob/time.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "support/status.h"

using namespace nOutputHWTSP;

void tLintelOutputHWTSPController::configure(tStatus2& status) {
  if (failed(status)) return;
  switch (_waitMode) {
    case kWaitSpin: _wait = &tLintelOutputHWTSPController::spinWait; break;
    case kWaitYield: _wait = &tLintelOutputHWTSPController::yieldWait; break;
    case kWaitEvent:
      if (_event == nullptr) {
        setStatus(status, kErrMissingObject, kSource, __LINE__);
        return;
      }
      _wait = &tLintelOutputHWTSPController::eventWait;
      break;
    default: setStatus(status, kErrIndexOutOfRange, kSource, __LINE__); return;
  }
  if (_memory == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // One check covers all three calls, and the addresses are stored only after it, so a failed call
  // here stores no new address.
  _memory->terminateSlot(_slot, status);
  volatile uint32_t* data = _memory->getFirstWordAddress(_slot, status);
  volatile uint32_t* trailer = _memory->getTrailerWordAddress(_slot, status);
  if (failed(status)) return;
  _dataWord = data;
  _trailerWord = trailer;
}

void tLintelOutputHWTSPController::start(tStatus2& status) {
  if (failed(status)) return;
  if (_memory == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Both steps come before enabling: _lastSequence 0 then equals a sequence byte of 0, and the
  // first wait is not taken for a late one.
  restartCounters();
  _memory->fillSlot(_slot, 0, status);
  _memory->enableSlot(_slot, status);
}

void tLintelOutputHWTSPController::stop(tStatus2& status) {
  if (failed(status)) return;
  if (_memory == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _memory->disableSlot(_slot, status);
}

void tLintelOutputHWTSPController::abort() {
  // The flag is set before the signal because eventWait resets the event and then reads the flag:
  // a signal lost to that reset is still noticed.
  _abort = 1;
  if (_event != nullptr) _event->signal();
}

uint32_t tLintelOutputHWTSPController::wait(tStatus2& status) {
  if (failed(status)) return 0;
  // Without configure there are no words to look at.
  if (_wait == nullptr || _dataWord == nullptr || _trailerWord == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return 0;
  }
  return (this->*_wait)(status);
}

// With a threshold of 100, lateness is first reported once 101 sample sets are counted;
// noteSampleSetWritten stops counting there.
void tLintelOutputHWTSPController::lateCheck(uint8_t before, tStatus2& status) {
  // The byte had moved before this wait began: the writer is behind.
  if (_lastSequence == before || failed(status) || _writesSinceStart <= _reportThreshold) return;
  setStatus(status, _tolerate != 0 ? kWarnHWTSPOverrun : kErrHWTSPOverrun, kReportSource, __LINE__);
}

uint32_t tLintelOutputHWTSPController::spinningWait(bool yield, tStatus2& status) {
  if (_activeTimer != nullptr) _activeTimer->initializeAndStart(_timeout);
  const uint8_t before = sequenceByte();
  uint8_t now = before;
  bool expired = false;
  while (now == before) {
    // Acts on the previous pass's timer reading, so the byte is loaded once more after expiry.
    if (expired) {
      setStatus(status, kErrHWTSPWaitTimedOut, kSource, __LINE__);
      return 0;
    }
    if (_abort.get() != 0) break;
    expired = timerExpired();
    if (yield) tThreadUtility::yield();
    now = sequenceByte();
  }
  // A byte that moved at the last look moved in time.
  lateCheck(before, status);
  _lastSequence = now;
  return pushedWord();
}

uint32_t tLintelOutputHWTSPController::eventWait(tStatus2& status) {
  const uint8_t before = sequenceByte();
  _event->reset();
  if (_abort.get() != 0) return 0;
  if (_event->wait(_timeout) == kSyncWaitTimedOut) {
    setStatus(status, kErrHWTSPWaitTimedOut, kSource, __LINE__);
    return 0;
  }
  lateCheck(before, status);
  // Assumes one push per wake, wrapping 255 to 0; a further push makes the next wait count as
  // late.
  _lastSequence = static_cast<uint8_t>(before + 1);
  return pushedWord();
}
