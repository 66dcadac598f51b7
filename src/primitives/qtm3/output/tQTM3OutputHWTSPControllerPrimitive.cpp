/*
 * Connects a writer thread and the observers that run beside it to one output timer. commit
 * configures the bridge controller and attaches the observers, start selects the timer's mode and
 * switches the event sources on, and stop and cleanup take these steps back. In between, a derived
 * write ends an update with finishUpdate, which waits for a status word, counts the update and
 * passes the word to checkErrors. The two sides meet in the abort flag, the pending code under its
 * spin lock and the sync object: wake lets a sleeping writer go on, abortWith ends its write.
 */
#include "primitives/qtm3/output/tQTM3OutputHWTSPControllerPrimitive.h"

#include <new>

#include "hob/sync.h"
#include "status/tStatus2.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

// The bridge controller's wait modes for the record's write modes 0..3;
// its configure refuses the last.
constexpr uint32_t kBridgeWaitModes[] = {nOutputHWTSP::kWaitEvent, nOutputHWTSP::kWaitSpin, nOutputHWTSP::kWaitYield,
                                         3};

// Out-timer 0x30 bits 10..11 and 4..5 while a single-point task runs.
constexpr uint32_t kSelectEventMode = 2;
constexpr uint32_t kSelectPolledModes = 1;

}  // namespace

tQTM3OutputHWTSPControllerPrimitive::tQTM3OutputHWTSPControllerPrimitive() { KeInitializeSpinLock(&_pendingLock); }

// Delegating to the default constructor sets up the lock and the default record first, so an early
// return here still leaves an object whose pendingCode and requestCancel can run.
tQTM3OutputHWTSPControllerPrimitive::tQTM3OutputHWTSPControllerPrimitive(iOutputTimingController* timing,
                                                                         tOutTimer* outTimer,
                                                                         tStatusPushMemoryManager* memory,
                                                                         uint32_t slot, tStatus2& status)
    : tQTM3OutputHWTSPControllerPrimitive() {
  if (failed(status)) return;
  if (timing == nullptr || outTimer == nullptr || memory == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  int32_t code = 0;
  iSync* sync = syncOpen(kSyncParameters, &code);
  if (sync == nullptr) {
    // A null sync object with a code that is not negative still has to fail the status, so it is
    // reported as out of memory.
    setStatus(status, code < 0 ? code : kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  _sync = sync;
  if (!holdNew(_bridge, new tLintelOutputHWTSPController(memory, slot, sync), status, kSource, __LINE__)) return;
  // The bridge starts from the default record, so both agree even if setSettings is not called
  // before commit.
  _bridge->setReportThreshold(_settings.lateLimit);
  _bridge->setTolerate(_settings.allowLate);
  _bridge->setWaitMode(kBridgeWaitModes[_settings.writeMode]);
  // Stored last: after any earlier return these stay null and usable() refuses.
  _timing = timing;
  _outTimer = outTimer;
}

tQTM3OutputHWTSPControllerPrimitive::~tQTM3OutputHWTSPControllerPrimitive() {
  // The bridge controller waits on the sync object: it goes first.
  _bridge.reset();
  if (_sync != nullptr) syncClose(_sync);
}

// A status that has already failed gives false and keeps its own code, so callers need no separate
// check.
bool tQTM3OutputHWTSPControllerPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_bridge && _timing != nullptr && _outTimer != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

uint32_t tQTM3OutputHWTSPControllerPrimitive::transfer(uint32_t, void*, tStatus2& status) {
  setStatus(status, kErrOutputStreamOperationUnsupported, kSource, kUnsupportedLine);
  return 0;
}

void tQTM3OutputHWTSPControllerPrimitive::setSettings(const tOutputHWTSPSettingsData& settings, tStatus2& status) {
  if (failed(status)) return;
  // Refused before anything is taken, so the record and the bridge's mode
  // stay in step.
  if (settings.writeMode < 0 || settings.writeMode > tOutputHWTSPSettingsData::kWriteModeUnconfigurable) {
    setStatus(status, kErrUnsupported, kSource, kWriteModeLine);
    return;
  }
  // settings() hands out this very record, and a caller may pass it back; destroying it first
  // would destroy the source of the copy.
  if (&settings != &_settings) {
    // A fresh record: the list's failure flag is never cleared, and one
    // failed copy must not fail every later commit.
    _settings.~tOutputHWTSPSettingsData();
    ::new (static_cast<void*>(&_settings)) tOutputHWTSPSettingsData();
    _settings = settings;
  }
  if (_settings.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  if (!_bridge) return;
  // The range check above keeps writeMode within 0..3, the four entries of the table.
  _bridge->setWaitMode(kBridgeWaitModes[_settings.writeMode]);
  _bridge->setReportThreshold(_settings.lateLimit);
  _bridge->setTolerate(_settings.allowLate);
}

void tQTM3OutputHWTSPControllerPrimitive::commit(tStatus2& status) {
  if (usable(status)) {
    _bridge->configure(status);
    iOutputFIFOPrimitive* fifo = _timing->getFIFO();
    nVQQTM3R100::iHardwareEventNotifier* notifier = _timing->getEventNotifier();
    if (!failed(status) && (fifo == nullptr || notifier == nullptr)) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
    }
    // Both sources go off before an observer is attached, so none is called while the paths are
    // half set up; start switches them on again.
    _timing->disableTrigger2Events(status);
    if (!failed(status)) fifo->disableEvents(status);
    if (!failed(status)) {
      _eventPaths = eventMode();
      if (_eventPaths) {
        _timing->attachTrigger2Observer(&_trigger2Observer, status);
        fifo->attachEventObserver(&_fifoObserver, status);
      }
      // Attached in the polled modes too, because a hardware error has to end a spinning or
      // yielding wait as well as a sleeping one.
      notifier->attachObserver(&_eventObserver, status);
    }
  }
  // A code left from the last run belongs to it.
  uint32_t line = 0;
  takePending(line);
}

void tQTM3OutputHWTSPControllerPrimitive::cleanup(tStatus2& status) {
  if (!usable(status)) return;
  // Each detach gets a scratch status of its own, so one that fails does not keep the following
  // ones from running.
  if (nVQQTM3R100::iHardwareEventNotifier* notifier = _timing->getEventNotifier()) {
    tScratchStatus step(status);
    notifier->detachObserver(step);
  }
  {
    tScratchStatus step(status);
    _timing->releaseFirst(step);
  }
  if (_eventPaths) {
    if (iOutputFIFOPrimitive* fifo = _timing->getFIFO()) {
      tScratchStatus step(status);
      fifo->detachEventObserver(step);
    }
    tScratchStatus step(status);
    _timing->detachTrigger2Observer(step);
  }
  _eventPaths = false;
}

void tQTM3OutputHWTSPControllerPrimitive::start(tStatus2& status) {
  if (!usable(status)) return;
  // Cleared before the slot and the events go on, so that a cancel or hardware error arriving
  // during the rest of start is kept and not wiped out.
  _abort.store(0, std::memory_order_release);
  if (startsAndStopsSlot()) {
    _bridge->start(status);
  } else {
    // A shared slot keeps running for its other users; only the counters begin anew for this run.
    _bridge->restartCounters();
  }
  const uint32_t select = _eventPaths ? kSelectEventMode : kSelectPolledModes;
  _outTimer->reg30.setBits10To11(select, &status);
  _outTimer->reg30.setBits4To5(select, &status);
  _outTimer->reg30.flush(&status, false);
  _outTimer->readBack(&status);
  // The sources are enabled last and only without an error, so that events begin once the mode
  // fields are written.
  if (_eventPaths && !failed(status)) {
    _timing->enableTrigger2Events(status);
    if (iOutputFIFOPrimitive* fifo = _timing->getFIFO()) fifo->enableEvents(status);
  }
}

void tQTM3OutputHWTSPControllerPrimitive::stop(tStatus2& status) {
  if (!usable(status)) return;
  if (_eventPaths) {
    _timing->disableTrigger2Events(status);
    if (iOutputFIFOPrimitive* fifo = _timing->getFIFO()) fifo->disableEvents(status);
  }
  _outTimer->reg30.setBits10To11(0, &status);
  _outTimer->reg30.setBits4To5(0, &status);
  _outTimer->reg30.flush(&status, false);
  _outTimer->readBack(&status);
  if (startsAndStopsSlot()) _bridge->stop(status);
  // The observer hears only of a stop that met no error.
  if (_isDone != nullptr && !failed(status)) {
    tSoftwareActionForIsDoneEvent done;
    _isDone->write(done, status);
  }
}

// Without a bridge the value is dropped, not kept for later.
void tQTM3OutputHWTSPControllerPrimitive::setTimeout(uint32_t milliseconds) {
  if (_bridge) _bridge->setTimeout(milliseconds);
}

// Unlike finishUpdate this counts no update, so asking for the status does not move the late
// counter.
void tQTM3OutputHWTSPControllerPrimitive::checkStatus(tStatus2& status) {
  if (!usable(status)) return;
  const uint32_t bits = _bridge->wait(status);
  checkErrors(bits, status);
}

void tQTM3OutputHWTSPControllerPrimitive::checkErrors(uint32_t bits, tStatus2& status) {
  if (failed(status)) return;
  uint32_t line = 0;
  // Taken before the device check, so a recorded code is reported even by an object without its
  // device.
  const int32_t pending = takePending(line);
  if (pending != 0) setStatus(status, pending, kSource, kPendingLine);
  if (_outTimer == nullptr || !_bridge) return;
  // The comparison is strict: with a lateLimit of 2, a counter of 2 reports nothing and a counter
  // of 3 does. The interrupt bits below are acknowledged in either case.
  const bool pastLimit = _bridge->writesSinceStart() > _settings.lateLimit;
  if ((bits & _maskA) != 0) {
    _outTimer->acknowledgeInterruptBit16(1, &status);
    if (pastLimit) lateReport(kWarnHWTSPLateUpdate, kErrHWTSPLateUpdate, status);
  }
  if ((bits & _maskB) != 0) {
    _outTimer->acknowledgeInterruptBit29(1, &status);
    if (pastLimit) lateReport(kWarnHWTSPUpdateOverrun, kErrHWTSPUpdateOverrun, status);
  }
}

void tQTM3OutputHWTSPControllerPrimitive::lateReport(int32_t warning, int32_t error, tStatus2& status) const {
  if (_settings.allowLate == 0) {
    setStatus(status, error, kLateSource, kLateErrorLine);
  } else if (!status.isWarning()) {
    setStatus(status, warning, kLateSource, kLateWarningLine);
  }
}

void tQTM3OutputHWTSPControllerPrimitive::finishUpdate(tStatus2& status) {
  uint32_t word = 0;
  if (!failed(status)) {
    word = _bridge->wait(status);
    // Counted before checkErrors runs, so the limit test includes the update just finished. On a
    // failed status nothing is waited for or counted, and checkErrors leaves the pending code in
    // place.
    _bridge->noteSampleSetWritten();
  }
  checkErrors(word, status);
}

// A write that stored 10 of 10 updates is complete even if the abort came at its end; one that
// stored 3 of 10 is reported. A pending warning is positive and cannot explain a short write, so
// kErrHWTSPWriteAborted takes its place.
void tQTM3OutputHWTSPControllerPrimitive::endAbortedWrite(uint32_t written, uint32_t asked, tStatus2& status) {
  if (written >= asked || !abortRequested()) return;
  uint32_t line = 0;
  const int32_t pending = takePending(line);
  setStatus(status, pending < 0 ? pending : kErrHWTSPWriteAborted, kSource, kPendingLine);
}

// Code 0 records nothing, so an error an observer recorded earlier survives the cancel and is the
// one reported.
void tQTM3OutputHWTSPControllerPrimitive::requestCancel() { abortWith(0, 0); }

// Looks without taking: the code stays for the writer's next takePending.
int32_t tQTM3OutputHWTSPControllerPrimitive::pendingCode() const {
  KIRQL old;
  KeAcquireSpinLock(&_pendingLock, &old);
  const int32_t code = _pendingCode;
  KeReleaseSpinLock(&_pendingLock, old);
  return code;
}

int32_t tQTM3OutputHWTSPControllerPrimitive::takePending(uint32_t& line) {
  // The writer asks after every update; the lock is taken only when an
  // observer has recorded something since.
  line = 0;
  if (_pendingSet.load(std::memory_order_acquire) == 0) return 0;
  KIRQL old;
  KeAcquireSpinLock(&_pendingLock, &old);
  const int32_t code = _pendingCode;
  line = _pendingLine;
  _pendingCode = 0;
  _pendingLine = 0;
  // Relaxed is enough here, since abortWith sets this flag under the same lock.
  _pendingSet.store(0, std::memory_order_relaxed);
  KeReleaseSpinLock(&_pendingLock, old);
  return code;
}

// Signals without setting the abort flag, so the woken writer goes on with its updates.
void tQTM3OutputHWTSPControllerPrimitive::wake() {
  if (_sync != nullptr) _sync->signal();
}

void tQTM3OutputHWTSPControllerPrimitive::abortWith(int32_t code, uint32_t line) {
  if (code != 0) {
    KIRQL old;
    KeAcquireSpinLock(&_pendingLock, &old);
    // The merge rule: an error stays, a warning gives way only to an error.
    if (statusMergeTakes(_pendingCode, code)) {
      _pendingCode = code;
      _pendingLine = line;
      _pendingSet.store(1, std::memory_order_release);
    }
    KeReleaseSpinLock(&_pendingLock, old);
  }
  // Set after the code is recorded: endAbortedWrite, which reads the flag with acquire, then also
  // finds the code that belongs to it.
  _abort.store(1, std::memory_order_release);
  // The bridge's abort also signals the sync object its wait sleeps on.
  if (_bridge) {
    _bridge->abort();
  } else {
    wake();
  }
}

}  // namespace nVQTESSP100
