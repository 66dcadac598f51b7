/*
 * Holds the state and pacing that immediate input transfers share around a derived class's read.
 * The reader must be set before commit, which clears the last abort and attaches this object to
 * the reader's event notifier; uncommit detaches it. In between, start resets the schedule and
 * timedRead tells the stream scheduler when the next read is due. Hardware events and cancels meet
 * in the atomic abort flag.
 */
#include "primitives/input/tBaseInputImmediateTransferPrimitive.h"

#include "primitives/input/fixedPoint64x64.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "support/status.h"

namespace nVQTESSP100 {

void tBaseInputImmediateTransferPrimitive::reportOverwrite(tStatus2& status) {
  if (failed(status)) return;
  setStatus(status, kErrInputOverwrite, kSource, kLineOverwrite);
}

void tBaseInputImmediateTransferPrimitive::setSettings(const tInputImmediateTransferSettingsData& settings) {
  // settings() returns a reference to this same member, so the record passed in can be the stored
  // one.
  if (&settings != &_settings) _settings = settings;
}

// Null comes back only with kErrMissingObject set, so callers just return. The two line numbers
// tell a missing reader from a missing notifier.
nVQQTM3R100::iHardwareEventNotifier* tBaseInputImmediateTransferPrimitive::notifierOf(uint32_t readerLine,
                                                                                      uint32_t notifierLine,
                                                                                      tStatus2& status) {
  if (_reader == nullptr) {
    setStatus(status, kErrMissingObject, kSource, readerLine);
    return nullptr;
  }
  tInputHardwareEventNotifier* notifier = _reader->getEventNotifier();
  if (notifier == nullptr) setStatus(status, kErrMissingObject, kSource, notifierLine);
  return notifier;
}

void tBaseInputImmediateTransferPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  // Tested before the abort state is cleared, so a commit without a reader leaves the old flag and
  // code readable. A missing notifier is found only after they are cleared.
  if (_reader == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineCommitNoReader);
    return;
  }
  // A new commit forgets the last task's event before it can see the next.
  _abortCode.store(0, std::memory_order_release);
  _abort.store(0, std::memory_order_release);
  nVQQTM3R100::iHardwareEventNotifier* notifier = notifierOf(kLineCommitNoReader, kLineCommitNoNotifier, status);
  if (notifier == nullptr) return;
  notifier->attachObserver(this, status);
}

void tBaseInputImmediateTransferPrimitive::arm(tStatus2& status) {
  if (failed(status)) return;
  setStatus(status, kErrUnsupported, kSource, kLineArm);
}

// The start time and the sample count must be reset together, since the due time is computed from
// both. An abort is not cleared here; it lasts until the next commit.
void tBaseInputImmediateTransferPrimitive::start(tStatus2& status) {
  if (failed(status)) return;
  _scheduleStart = tAbsTime128{};
  _samplesRead = 0;
  _finished = 0;
}

void tBaseInputImmediateTransferPrimitive::stop(tStatus2&) {}

void tBaseInputImmediateTransferPrimitive::disarm(tStatus2& status) {
  if (failed(status)) return;
  setStatus(status, kErrUnsupported, kSource, kLineDisarm);
}

// Leaves the abort flag and code in place, so they can still be read after the task is released.
void tBaseInputImmediateTransferPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  nVQQTM3R100::iHardwareEventNotifier* notifier = notifierOf(kLineUncommitNoReader, kLineUncommitNoNotifier, status);
  if (notifier == nullptr) return;
  notifier->detachObserver(status);
}

void tBaseInputImmediateTransferPrimitive::abort(tStatus2& status) {
  if (failed(status)) return;
  // Sets only the flag: after a plain cancel abortCode() is still 0 unless an event has come since
  // commit.
  _abort.store(1, std::memory_order_release);
}

void tBaseInputImmediateTransferPrimitive::setReader(iInputTimingControllerPrimitive* reader) { _reader = reader; }

void tBaseInputImmediateTransferPrimitive::onHardwareEvent(int32_t code) {
  // The code first: a read that sees the flag finds the code with it.
  _abortCode.store(code, std::memory_order_release);
  tStatus2 dropped;  // an event never fails; a derived abort's outcome is not ours to keep
  // The call is virtual, so a derived abort also runs in interrupt dispatch and has to suit it.
  abort(dropped);
}

void tBaseInputImmediateTransferPrimitive::onHardwareError(int32_t code) { onHardwareEvent(code); }

void tBaseInputImmediateTransferPrimitive::timedRead(uint32_t count, iStreamScheduler* scheduler, tStatus2& status) {
  if (failed(status) || count == 0) return;
  // Comes before the scheduler test, so a read after the end is refused even when there is no
  // scheduler.
  if (_finished != 0) {
    setStatus(status, kErrReadAfterFinished, kSource, kLineFinished);
    return;
  }
  if (scheduler == nullptr) return;
  if (_settings.timed != 0) {
    if (_scheduleStart.isZero()) _scheduleStart = tHOBSysInfo::getTime();
    // Counted from the fixed start and not from the previous due time, so late reads do not add up
    // to drift. With an interval of 1 ms and 5 samples read, the next read is due at start + 5 ms,
    // however late the fifth was.
    const tAbsTime128 due = nFixedPoint64x64::scheduleTime(_scheduleStart, _settings.interval, _samplesRead);
    scheduler->setDueTime(due, status);
    if (!failed(status))
      scheduler->setInterval(nFixedPoint64x64::toAbsTime(nFixedPoint64x64::fromTime(_settings.interval)), status);
  } else {
    scheduler->setDueTime(tHOBSysInfo::getTime(), status);
    if (!failed(status)) scheduler->setInterval(tAbsTime128{}, status);
  }
}

}  // namespace nVQTESSP100
