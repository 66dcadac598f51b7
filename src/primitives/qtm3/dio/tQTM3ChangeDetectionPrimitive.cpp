/*
 * Delivers one sample per detected change, by interrupt or by polling. With interrupts, callbacks
 * count changes and signal an event, and a read compares that count with the consumed one;
 * otherwise a read polls the DI block's flag and acknowledges it itself. Commit chooses the way
 * and binds the callbacks, start clears the state before it enables the edges, stop disables them,
 * and uncommit unbinds. Lost changes are kept as two marks, which reads and callbacks set and
 * checkAndClearLoss collects.
 */
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"

#include "hob/time.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kBaseSource = "tQTM3ChangeDetectionPrimitive";
constexpr const char* kSource = "tLintelQTM3ChangeDetectionPrimitive";

// DI 0x10 (read) and the DI 0x24 acknowledges.
constexpr uint32_t kChangeSeen = 0x1;
constexpr uint32_t kOverflowSeen = 0x2;
constexpr uint32_t kAcknowledgeChange = 1;
constexpr uint32_t kAcknowledgeOverflow = 2;

constexpr uint32_t kReaderTimeout = 0xFFFFFFFFu;

}  // namespace

// ---------------------------------------------------------------------------
// The interface

uint32_t tQTM3ChangeDetectionPrimitive::readAvailable(tStatus2& status) {
  setStatus(status, kErrStreamOperationUnsupported, kBaseSource, __LINE__);
  return 0;
}

void tQTM3ChangeDetectionPrimitive::setSettings(const tChangeDetectionSettings& settings, tStatus2& status) {
  if (failed(status) || &settings == &_settings) return;
  _settings = settings;
}

void tQTM3ChangeDetectionPrimitive::arm(tStatus2& status) {
  setStatus(status, kErrUnsupported, kBaseSource, __LINE__);
}

void tQTM3ChangeDetectionPrimitive::disarm(tStatus2& status) {
  setStatus(status, kErrUnsupported, kBaseSource, __LINE__);
}

bool tQTM3ChangeDetectionPrimitive::takeSampleFrom(iChangeSampleReader* reader, void* destination, uint32_t bytes,
                                                   const uint8_t* mask, const char* source, tStatus2& status) {
  if (reader == nullptr) {
    setStatus(status, kErrNotAllowed, source, __LINE__);
    return false;
  }
  reader->read(0, destination, bytes, kReaderTimeout, status);
  if (failed(status)) return false;
  // The mask must hold at least `bytes` bytes. Byte k of the mask applies to byte k of the sample:
  // 0xA5 under 0x0F leaves 0x05.
  if (mask != nullptr) {
    uint8_t* sample = static_cast<uint8_t*>(destination);
    for (uint32_t k = 0; k < bytes; ++k) sample[k] &= mask[k];
  }
  return true;
}

// ---------------------------------------------------------------------------
// The QTM3 primitive

tLintelQTM3ChangeDetectionPrimitive::tLintelQTM3ChangeDetectionPrimitive() = default;

tLintelQTM3ChangeDetectionPrimitive::tLintelQTM3ChangeDetectionPrimitive(tDI* di,
                                                                         tQTM3DIInterruptDispatcher* dispatcher,
                                                                         tStatus2& status)
    : _di(di), _dispatcher(dispatcher) {
  if (failed(status) || di == nullptr) return;
  // An event that is reset by hand and starts clear.
  tSyncParameters event;
  event.variant = 2;
  event.flags = 12;
  int32_t code = 0;
  _event = syncOpen(event, &code);
  if (_event == nullptr) setStatus(status, code < 0 ? code : kErrSupportAllocationFailed, kSource, __LINE__);
}

tLintelQTM3ChangeDetectionPrimitive::~tLintelQTM3ChangeDetectionPrimitive() {
  tStatus2 dropped;  // nobody is there to hear it
  // The callbacks go before the event, because onChange signals the event and must not reach it
  // once it is closed.
  unbindCallbacks(dropped);
  if (_event != nullptr) syncClose(_event);
}

// The common gate of start, stop and read: an earlier error is left as it is, and only a good
// status gets kErrMissingObject.
bool tLintelQTM3ChangeDetectionPrimitive::bound(tStatus2& status) const {
  if (failed(status)) return false;
  if (!isBound()) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  return true;
}

// The action is given the count before the increment, so the first change after a start is
// reported as 0. The increment comes before the signal because a woken reader decides by the
// count, not by the signal, whether there is a change.
void tLintelQTM3ChangeDetectionPrimitive::onChange() {
  if (nVQTEBQ100::iSchedulerAction* action = schedulerAction) action->notify(_changeCount.get());
  _changeCount.increment();
  if (_event != nullptr) _event->signal();
}

// The event is not signalled, so an overflow alone does not wake a reader; its mark stays until
// checkAndClearLoss or the next start takes it.
void tLintelQTM3ChangeDetectionPrimitive::onOverflow() {
  if (nVQTEBQ100::iSchedulerAction* action = schedulerAction) action->notify(_overflowCount.get());
  _overflowCount.increment();
  _overflow.store(1);
}

void tLintelQTM3ChangeDetectionPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  // A mode above 3 is an event wait, and is one before the interrupts are
  // decided on.
  _waitMode = _settings.waitMode > kChangeWaitSleep ? kChangeWaitEvent : _settings.waitMode;
  // These copies are what a read uses, while the edge masks and the finite limit are taken from
  // the settings directly at start and read.
  _pollInterval = _settings.pollInterval;
  _sampleSize = _settings.sampleSize;
  const bool eventWait = _settings.interruptsEnabled != 0 && _waitMode == kChangeWaitEvent;
  // A scheduler action needs the interrupts even if the reads poll: mode 3 with an action gives 1,
  // mode 0 with interruptsEnabled at 0 and no action gives 0.
  _interruptsUsed = _dispatcher != nullptr && (eventWait || schedulerAction != nullptr) ? 1 : 0;
  if (_interruptsUsed == 0 || _callbacksBound != 0) return;
  tQTM3InterruptNotifier* change = _dispatcher->notifier(kChangeSource, status);
  tQTM3InterruptNotifier* overflow = _dispatcher->notifier(kOverflowSource, status);
  // Both notifiers are fetched before either callback is set, so an error here leaves neither
  // bound.
  if (failed(status)) return;
  change->setCallbackA(&_changeCallback);
  overflow->setCallbackA(&_overflowCallback);
  _callbacksBound = 1;
}

void tLintelQTM3ChangeDetectionPrimitive::unbindCallbacks(tStatus2& status) {
  if (_callbacksBound == 0 || _dispatcher == nullptr) return;
  // Under the block bus's lock: no dispatch is inside the callbacks after.
  _dispatcher->unbind(kChangeSource, status);
  _dispatcher->unbind(kOverflowSource, status);
  _callbacksBound = 0;
}

void tLintelQTM3ChangeDetectionPrimitive::writeMasks(uint32_t port0Rising, uint32_t port0Falling, uint32_t pfi,
                                                     tStatus2& status) {
  tStatus2* bus = &status;
  _di->reg10W.write(port0Rising, bus);
  _di->reg14W.write(port0Falling, bus);
  _di->reg18W.write(pfi, bus);
  _di->readBack(bus);
}

void tLintelQTM3ChangeDetectionPrimitive::setSourcesEnabled(bool enable, tStatus2& status) {
  if (_interruptsUsed == 0 || _dispatcher == nullptr) return;
  _dispatcher->setEnabled(kChangeSource, enable, status);
  _dispatcher->setEnabled(kOverflowSource, enable, status);
}

void tLintelQTM3ChangeDetectionPrimitive::start(tStatus2& status) {
  if (!bound(status)) return;
  // Everything is cleared before the sources and edges are enabled; done later, it could wipe out
  // a change that had just arrived.
  _abort.store(0);
  _missed.store(0);
  _overflow.store(0);
  _consumedCount = 0;
  _changeCount = 0;
  _event->reset();
  _acquired = 0;
  _finished = 0;
  // Started ahead of the sources, since onChange may notify the action as soon as they are
  // enabled.
  if (schedulerAction != nullptr) schedulerAction->start(status);
  setSourcesEnabled(true, status);
  if (failed(status)) return;
  // The PFI halves share one word: rising 0x0003 and falling 0x0001 give 0x00010003.
  writeMasks(_settings.port0Rising, _settings.port0Falling,
             uint32_t{_settings.pfiRising} | uint32_t{_settings.pfiFalling} << 16, status);
}

void tLintelQTM3ChangeDetectionPrimitive::stop(tStatus2& status) {
  if (!bound(status)) return;
  // The reverse of start: edges off, then the sources, and only then the action that the callbacks
  // notify.
  writeMasks(0, 0, 0, status);
  setSourcesEnabled(false, status);
  if (schedulerAction != nullptr) {
    schedulerAction->stop(status);
    schedulerAction = nullptr;
  }
}

void tLintelQTM3ChangeDetectionPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  unbindCallbacks(status);
  _interruptsUsed = 0;
  _waitMode = 0;
  _pollInterval = 0;
}

// Each exchange reads and clears its mark in one step, so a mark set by a callback meanwhile is
// either returned now or kept for the next call.
uint32_t tLintelQTM3ChangeDetectionPrimitive::checkAndClearLoss() {
  const uint32_t missed = _missed.exchange(0);
  const uint32_t overflow = _overflow.exchange(0);
  if (missed == 0 && overflow == 0) return 0;
  // Changes that piled up are not handed out later as new ones: with 7 counted and 4 consumed,
  // consumed becomes 7 and an event wait needs an eighth.
  _consumedCount = _changeCount.get();
  return 1;
}

void tLintelQTM3ChangeDetectionPrimitive::abort(tStatus2& status) {
  if (failed(status)) return;
  // Stored before the signal, so that a woken wait finds it set. It stays set until the next
  // start; a polling read sees it between looks, after any sleep in progress.
  _abort.store(1);
  if (_waitMode == kChangeWaitEvent && _event != nullptr) _event->signal();
}

void tLintelQTM3ChangeDetectionPrimitive::setSampleReader(iChangeSampleReader* reader, tStatus2& status) {
  if (failed(status)) return;
  _reader = reader;
}

bool tLintelQTM3ChangeDetectionPrimitive::takeSample(void* destination, const uint8_t* mask, tStatus2& status) {
  return takeSampleFrom(_reader, destination, _sampleSize, mask, kSource, status);
}

bool tLintelQTM3ChangeDetectionPrimitive::waitForEvent(void* destination, const uint8_t* mask, tEfficientTimer& timer,
                                                       tStatus2& status) {
  // Only a change that has not been consumed ends the wait: the event is
  // cleared before the count is looked at again, so a change that comes
  // between the two signals it anew, and a signal left from a change that
  // was already taken does not count as a new one.
  for (;;) {
    if (_abort.load() != 0) return false;
    if (_changeCount.get() != _consumedCount.get()) break;
    _event->reset();
    if (_changeCount.get() != _consumedCount.get()) break;
    // The reset above may have wiped out the signal of an abort, so the flag is looked at again
    // before waiting.
    if (_abort.load() != 0) return false;
    // A non-zero result is not yet a timeout: an abort or a change that came just as the wait
    // ended is still honoured.
    if (_event->wait(timer.getRemaining()) != 0) {
      if (_abort.load() != 0) return false;
      if (_changeCount.get() != _consumedCount.get()) break;
      setStatus(status, kErrChangeDetectionTimedOut, kSource, __LINE__);
      return false;
    }
  }
  // On a failed sample the consumed count stays put, so the change remains pending.
  if (!takeSample(destination, mask, status)) return false;
  const uint32_t changes = _changeCount.get();
  // The count is taken after the sample, which therefore stands for every change up to here. With
  // 4 consumed and 7 counted, one sample covers three changes, so the missed mark is set and 7
  // becomes the consumed count. The unsigned sum also holds when the counter wraps to 0.
  if (changes != _consumedCount.get() + 1) _missed.store(1);
  _consumedCount = changes;
  return true;
}

// Lets a polling read raise the same mark as onOverflow; the overflow count is not touched.
void tLintelQTM3ChangeDetectionPrimitive::checkOverflow(tStatus2& status) {
  tStatus2* bus = &status;
  if ((_di->reg10R.read(bus) & kOverflowSeen) == 0 || failed(status)) return;
  _overflow.store(1);
  _di->reg24.write(kAcknowledgeOverflow, bus);
}

bool tLintelQTM3ChangeDetectionPrimitive::poll(uint32_t mode, void* destination, const uint8_t* mask,
                                               tEfficientTimer& timer, tStatus2& status) {
  tStatus2* bus = &status;
  bool seen = false;
  for (;;) {
    const uint32_t word = _di->reg10R.read(bus);
    if (failed(status)) return false;
    // Tested before the abort flag and the timer, so a change already flagged is delivered even if
    // the time is up.
    if ((word & kChangeSeen) != 0) {
      seen = true;
      break;
    }
    if (_abort.load() != 0 || timer.hasExpired()) break;
    if (mode == kChangeWaitYield) {
      tThreadUtility::yield();
    } else if (mode == kChangeWaitSleep) {
      const uint32_t remaining = timer.getRemaining();
      // The sleep is cut to the time left: an interval of 100 with 30 remaining sleeps 30.
      tThreadUtility::sleep(_pollInterval < remaining ? _pollInterval : remaining, kTimerMilliseconds);
    }
  }
  if (!seen && _abort.load() != 0) return false;
  if (seen) {
    const bool taken = takeSample(destination, mask, status);
    // Acknowledged only after the sample is read, so a change that comes during the read shows up
    // as an overflow.
    _di->reg24.write(kAcknowledgeChange, bus);
    checkOverflow(status);
    return taken && !failed(status);
  }
  // Checked on a timeout too, so that an overflow is still there for checkAndClearLoss.
  checkOverflow(status);
  setStatus(status, kErrChangeDetectionTimedOut, kSource, __LINE__);
  return false;
}

uint32_t tLintelQTM3ChangeDetectionPrimitive::read(uint32_t count, uint32_t timeoutMilliseconds, void* buffer,
                                                   const uint8_t* mask, nVQTEBQ100::iStreamTimeObserver* observer,
                                                   tStatus2& status) {
  if (!bound(status)) return 0;
  if (buffer == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return 0;
  }
  // Set by the read that reached the sample limit, and cleared by start alone.
  if (_finished != 0) {
    setStatus(status, kErrChangeDetectionFinished, kSource, __LINE__);
    return 0;
  }
  // Nothing asked for: nothing waited for, nothing stored.
  if (count == 0) return 0;
  const tAbsTime128 startTime = observer != nullptr ? tHOBSysInfo::getTime() : tAbsTime128{};
  tEfficientTimer timer;
  timer.initializeAndStart(timeoutMilliseconds);
  // An event wait needs the interrupts that signal it; without them the
  // change flag is polled, yielding between looks.
  const bool eventWait = _waitMode == kChangeWaitEvent && _interruptsUsed != 0;
  const uint32_t pollMode = _waitMode == kChangeWaitEvent ? kChangeWaitYield : _waitMode;
  uint32_t counted = 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; !failed(status); ++i) {
    // One timer covers the whole call, and the first sample is tried without this check. With a
    // timeout of 1000, a first change after 900 leaves 100 for the second.
    if (i > 0 && timer.hasExpired()) {
      setStatus(status, kErrChangeDetectionTimedOut, kSource, __LINE__);
      break;
    }
    // The offset is computed in 64 bits, so a large index times the sample size does not wrap at
    // 32 bits.
    void* destination = out + uint64_t{i} * _sampleSize;
    const bool taken = eventWait ? waitForEvent(destination, mask, timer, status)
                                 : poll(pollMode, destination, mask, timer, status);
    if (taken && !failed(status)) {
      ++counted;
      // The limit runs across reads since start: with a limit of 10, reads of 4 return 4, 4 and 2,
      // and the next one gives kErrChangeDetectionFinished.
      if (_settings.finite != 0 && ++_acquired >= _settings.sampleLimit) {
        _finished = 1;
        break;
      }
    }
    // An abort seen after a sample was taken ends the read with that sample counted and no error.
    if (_abort.load() != 0 || i + 1 >= count) break;
  }
  if (observer != nullptr && counted > 0) {
    // A status of its own, so the observer gets its times even when the read ended in an error
    // after some samples.
    tStatus2 times;
    observer->setStartTime(startTime, times);
    observer->setEndTime(tAbsTime128{}, times);
    mergeStatus(status, times);
  }
  // Valid beside an error as well: two samples followed by a timeout return 2 with the status set.
  return counted;
}

}  // namespace nVQTESSP100
