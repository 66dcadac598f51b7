/*
 * Turns the stored timing settings into timer and translator writes, with one unit for each
 * signal, and passes segment and trigger-2 interrupts on to observers. Programming calls first
 * check the status and the attached objects, then leave most register work to the timer sequences
 * or the block's translator. The two units with interrupts keep one flag for bound callbacks and
 * another for enabled events, so repeated calls do not bind or enable twice. Their callbacks load
 * the observer slots atomically, which lets observers be exchanged while interrupts arrive.
 */
#include "primitives/qtm3/output/outputSignalUnits.h"

#include "primitives/qtm3/output/observerSlot.h"
#include "primitives/qtm3/output/outTimerSequences.h"
#include "primitives/qtm3/output/tQTM3OutputFIFOPrimitive.h"
#include "primitives/translators/outputEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

using namespace nOutTimerSequences;

namespace {

constexpr const char* kUnitsSource = "outputSignalUnits";
// What a callback A answers when no sink is there to ask.
constexpr uint32_t kSegmentNotClaimed = 1;
constexpr uint32_t kNotClaimed = 2;

// An earlier error is left as it is; otherwise a null object gives kErrMissingObject with the
// caller's line. timerOf dereferences without a test and relies on this check having passed.
bool ready(const tSignalUnitContext& context, tStatus2& status, uint32_t line) {
  if (failed(status)) return false;
  if (context.binding != nullptr && context.binding->timer != nullptr && context.settings != nullptr &&
      context.translator != nullptr && context.dispatcher != nullptr) {
    return true;
  }
  setStatus(status, kErrMissingObject, kUnitsSource, line);
  return false;
}

tOutTimer& timerOf(const tSignalUnitContext& context) { return *context.binding->timer; }

// A count the timer takes as N - 1 cannot be 0.
bool countFits(uint32_t count, tStatus2& status, uint32_t line) {
  if (count != 0) return true;
  setStatus(status, kErrValueTooLarge, kUnitsSource, line);
  return false;
}

// Binds both callbacks of a record that holds none; callbacks already there
// belong to someone else and stay.
bool bindRecord(tQTM3InterruptNotifier& record, iQTM3InterruptCallback& a, iQTM3InterruptCallback& b, tStatus2& status,
                uint32_t line) {
  // One callback is enough to count as taken, so a half-filled record is refused too.
  if (record.callbackA() != nullptr || record.callbackB() != nullptr) {
    setStatus(status, kErrInUse, kUnitsSource, line);
    return false;
  }
  record.setCallbacks(&a, &b);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Segment counter

void tSegmentUnit::attach(const tSignalUnitContext& context, tStatus2& status) {
  // The context and record are stored only once the lookup has succeeded, so a failed attach
  // leaves the previous attachment in place.
  if (!ready(context, status, __LINE__)) return;
  tQTM3InterruptNotifier* record = context.dispatcher->notifier(kInterruptSource, status);
  if (failed(status)) return;
  _context = context;
  _record = record;
}

void tSegmentUnit::detach() {
  // There is no caller status here, so an unbind error is dropped. The cleared flag makes a second
  // detach do nothing.
  if (_registered == 0) return;
  tStatus2 dropped;
  _context.dispatcher->unbind(kInterruptSource, dropped);
  _registered = 0;
}

void tSegmentUnit::load(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  // Zero segments are refused before any register is touched. The callbacks are bound by the first
  // load that succeeds, and later loads keep that binding. If the record is in use, the counter is
  // already loaded but _registered stays 0, so the next load tries to bind again.
  if (!countFits(_context.settings->segmentCount, status, __LINE__)) return;
  loadSegmentCounter(timerOf(_context), _context.settings->segmentCount, status);
  if (failed(status) || _registered != 0) return;
  if (bindRecord(*_record, _callbackA, _callbackB, status, __LINE__)) _registered = 1;
}

void tSegmentUnit::unbindCallbacks(tStatus2& status) {
  if (_registered == 0) return;
  // The separate status lets the unbind run even when the caller's status already holds an error.
  tScratchStatus unbind(status);
  _context.dispatcher->unbind(kInterruptSource, unbind);
  _registered = 0;
}

void tSegmentUnit::enableEvents(tStatus2& status) {
  if (!ready(_context, status, __LINE__) || _enabled != 0) return;
  // The flag is raised before the dispatcher call and lowered again if that fails, so a later call
  // can retry.
  _enabled = 1;
  _context.dispatcher->setEnabled(kInterruptSource, true, status);
  if (failed(status)) _enabled = 0;
}

void tSegmentUnit::disableEvents(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  // The source is switched off before the acknowledge; the other way round, a new event could
  // arrive in between and stay pending. The acknowledge is also issued when events were already
  // off. A failed switch-off puts the flag back to 1.
  if (_enabled != 0) {
    _enabled = 0;
    _context.dispatcher->setEnabled(kInterruptSource, false, status);
    if (failed(status)) _enabled = 1;
  }
  _context.dispatcher->acknowledge(kInterruptSource, status);
}

void tSegmentUnit::resetEvents() {
  _events.store(0);
  _eventSeen.store(0);
}

void tSegmentUnit::tCallbackA::onInterrupt() {
  // The count goes up before the flag, so code that sees _eventSeen at 1 also finds this event
  // counted, unless resetEvents has run in between.
  _owner._events.fetch_add(1);
  _owner._eventSeen.store(1);
  // The slot is loaded once into a local, so the null test and the call use the same observer even
  // if the slot changes meanwhile.
  iOutputTimingEventSink* observer = _owner._observer.load();
  (void)(observer != nullptr ? observer->onInterrupt() : kSegmentNotClaimed);
}

void tSegmentUnit::tCallbackB::onInterrupt() {
  if (iOutputTimingEventSink* observer = _owner._observer.load()) observer->onEvent();
}

// ---------------------------------------------------------------------------
// Start preparation

void tStartUnit::prepare(tQTM3OutputFIFOPrimitive& fifo, tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  const tOutputTimingSettingsData& settings = *_context.settings;
  // The order matters: the FIFO is pulsed, the timer is waited for until it is no longer busy, and
  // old events are acknowledged before new ones are enabled. Otherwise events left from before the
  // start could be reported as new. A fifoEnable of 0 skips all of it, and a wait that times out
  // leaves kErrOutTimerStartTimeout in the status passed on to the FIFO.
  if (settings.fifoEnable == 0) return;
  pulseFIFO(timerOf(_context), status);
  if (settings.waitIdleAtStart != 0) {
    waitWhileBusy(timerOf(_context), kErrOutTimerStartTimeout, status);
    fifo.acknowledgeEvents(status);
  }
  if (settings.fifoEventsAtStartOff == 0) fifo.enableEvents(status);
}

// ---------------------------------------------------------------------------
// Update counter

void tUpdateCounterUnit::loadLengths(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  const tOutputTimingSettingsData& settings = *_context.settings;
  if (!countFits(settings.firstSegmentLength, status, __LINE__)) return;
  // A segmentLength of 0 means that later segments are as long as the first: 100 and 0 are written
  // as 99 and 99, 100 and 40 as 99 and 39. Because of this fallback only the first length needs
  // the zero check.
  const uint32_t later = settings.segmentLength != 0 ? settings.segmentLength : settings.firstSegmentLength;
  loadCounts(timerOf(_context), settings.firstSegmentLength, later, status);
}

void tUpdateCounterUnit::load(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  loadUpdateCounter(timerOf(_context), status);
}

// ---------------------------------------------------------------------------
// Mode bits

void tModeUnit::program(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  const tOutputTimingSettingsData& settings = *_context.settings;
  // The translators share the caller's status through ref. If any of them fails it,
  // programModeBits writes nothing, so a partly translated mode does not reach the timer.
  const tStatusRef ref = tStatusRef::of(status);
  const uint32_t flag13 = translateOutputModeFlag(static_cast<uint32_t>(settings.flag13), ref);
  const uint32_t flag12 = translateOutputModeFlag(static_cast<uint32_t>(settings.flag12), ref);
  const uint32_t flag11 = translateOutputModeFlag(static_cast<uint32_t>(settings.flag11), ref);
  const uint32_t modeFlag = translateUpdateClockMode(static_cast<uint32_t>(settings.updateClockMode), ref);
  programModeBits(timerOf(_context), settings.segmentEventMode == 1 ? 1 : 0, modeFlag, flag11, flag12, flag13, status);
}

// ---------------------------------------------------------------------------
// Update clock and interval counter

void tUpdateIntervalUnit::program(tStatus2& status) {
  // updateClockMode feeds two fields of reg1C: bits 4 to 6 here and bit 17 in tModeUnit. After a
  // change of that setting both units have to be programmed.
  if (!ready(_context, status, __LINE__)) return;
  const tStatusRef ref = tStatusRef::of(status);
  const uint32_t modeFlag = translateUpdateClockMode(static_cast<uint32_t>(_context.settings->updateClockMode), ref);
  const uint32_t polarity = translateUpdateClockPolarity(_polarity, ref);
  const uint32_t select = translateUpdateClockSelect(_select, ref);
  programUpdateClock(timerOf(_context), modeFlag, select, polarity, status);
}

void tUpdateIntervalUnit::load(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  const tOutputTimingSettingsData& settings = *_context.settings;
  // The timer paces the updates from this counter only with its own
  // update clock; then neither count may be 0.
  if (settings.updateClockMode == 0) {
    if (!countFits(settings.initialDelay, status, __LINE__)) return;
    if (!countFits(settings.updateInterval, status, __LINE__)) return;
  }
  // In the other clock modes a count of 0 is let through and wraps to 0xFFFFFFFF in the N - 1
  // step.
  loadCountPair(timerOf(_context), settings.initialDelay, settings.updateInterval, status);
}

// Changes the interval alone, without the strobe and the bit 7 toggling of loadCountPair, so the
// initial count is not loaded again. An interval of 1000 is written as 999. The settings are not
// updated, so a later load brings back their updateInterval. The result is false for a refused
// interval as well as for a failed write.
bool tUpdateIntervalUnit::setInterval(uint32_t interval, tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return false;
  if (!countFits(interval, status, __LINE__)) return false;
  tOutTimer& timer = timerOf(_context);
  timer.reg08.set(interval - 1, &status);
  timer.reg08.flush(&status, false);
  if (!failed(status)) timer.readBack(&status);
  return !failed(status);
}

void tUpdateIntervalUnit::idle(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  idleUpdateClock(timerOf(_context), status);
}

// ---------------------------------------------------------------------------
// Trigger 1 and the start trigger

void tTrigger1Unit::program(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  _context.translator->programTrigger1(_select, _polarity, status);
}

void tTrigger1Unit::undo(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  // The 0 is the enable value. By the translator's contract this edits soft copies only, so the
  // hardware keeps the trigger until finish is called.
  _context.translator->undoTrigger1(0, status);
}

void tStartTriggerUnit::program(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  const tOutputTimingSettingsData& settings = *_context.settings;
  // The start trigger is split between two blocks: select, polarity and option go to the
  // translator, the mode to the timer's reg20. An error in the first part keeps the second from
  // being written.
  _context.translator->programStartTrigger(_select, _polarity, static_cast<uint32_t>(settings.startTriggerOption),
                                           status);
  const uint32_t mode =
      translateStartTriggerMode(static_cast<uint32_t>(settings.startTriggerMode), tStatusRef::of(status));
  programStartTriggerMode(timerOf(_context), mode, status);
}

void tStartTriggerUnit::undo(tStatus2& status) {
  if (!ready(_context, status, __LINE__)) return;
  // Only the translator's part is undone; the mode bits in the timer stay as programmed.
  _context.translator->undoStartTrigger(status);
}

// ---------------------------------------------------------------------------
// Trigger 2

void tTrigger2Unit::attach(const tSignalUnitContext& context, tStatus2& status) {
  if (!ready(context, status, __LINE__)) return;
  // Both records are looked up before anything is stored. Callbacks are bound to the first; the
  // FIFO's record is only read, for its event count.
  tQTM3InterruptNotifier* record = context.dispatcher->notifier(kInterruptSource, status);
  tQTM3InterruptNotifier* fifoRecord = context.dispatcher->notifier(kFIFOSource, status);
  if (failed(status)) return;
  _context = context;
  _record = record;
  _fifoRecord = fifoRecord;
}

void tTrigger2Unit::detach() {
  if (_registered == 0) return;
  tStatus2 dropped;
  _context.dispatcher->unbind(kInterruptSource, dropped);
  _registered = 0;
}

bool tTrigger2Unit::usable(tStatus2& status) const {
  if (failed(status)) return false;
  // attach stores _record only after ready has accepted the context, so a non-null _record also
  // vouches for the timer, translator and dispatcher used below.
  if (_record != nullptr) return true;
  setStatus(status, kErrMissingObject, kUnitsSource, __LINE__);
  return false;
}

void tTrigger2Unit::program(tStatus2& status) {
  if (!usable(status)) return;
  tOutTimer& timer = timerOf(_context);
  // Any nonzero select sets bit 30 and 0 clears it. The timer is flushed and read back before the
  // translator receives the full select.
  timer.reg20.setBit30(_select != 0 ? 1 : 0, &status);
  timer.reg20.flush(&status, false);
  if (!failed(status)) timer.readBack(&status);
  _context.translator->programTrigger2(_select, _polarity, status);
}

void tTrigger2Unit::undo(tStatus2& status) {
  if (!usable(status)) return;
  _context.translator->undoTrigger2(status);
}

void tTrigger2Unit::bindCallbacks(tStatus2& status) {
  // Both observer slots share one binding, so the second observer to arrive finds _registered set
  // and has nothing to bind.
  if (failed(status) || _registered != 0) return;
  if (bindRecord(*_record, _callbackA, _callbackB, status, __LINE__)) _registered = 1;
}

void tTrigger2Unit::unbindCallbacks(tStatus2& status) {
  // setObserverSlot empties its slot before calling this, so a slot still filled here is the other
  // one, and its observer keeps the binding alive. The last observer to leave unbinds.
  if (_registered == 0 || _observer.load() != nullptr || _sampleCountObserver.load() != nullptr) return;
  tScratchStatus unbind(status);
  _context.dispatcher->unbind(kInterruptSource, unbind);
  _registered = 0;
}

void tTrigger2Unit::attachObserver(iOutputTimingEventSink* observer, tStatus2& status) {
  if (!usable(status)) return;
  // setObserverSlot would take a null observer as a request to detach, so it is refused here;
  // detachObserver is the way to empty the slot.
  if (observer == nullptr) {
    setStatus(status, kErrMissingObject, kUnitsSource, __LINE__);
    return;
  }
  setObserverSlot(_observer, observer, [this](tStatus2& s) { bindCallbacks(s); },
                  [this](tStatus2& s) { unbindCallbacks(s); }, status);
}

void tTrigger2Unit::detachObserver(tStatus2& status) {
  if (!usable(status)) return;
  // The observer type is spelled out because it cannot be deduced from nullptr.
  setObserverSlot<iOutputTimingEventSink>(_observer, nullptr, [this](tStatus2& s) { bindCallbacks(s); },
                                          [this](tStatus2& s) { unbindCallbacks(s); }, status);
}

void tTrigger2Unit::setSampleCountObserver(iSampleCountObserver* observer, tStatus2& status) {
  if (!usable(status)) return;
  // Unlike attachObserver, this accepts null, which empties the slot.
  setObserverSlot(_sampleCountObserver, observer, [this](tStatus2& s) { bindCallbacks(s); },
                  [this](tStatus2& s) { unbindCallbacks(s); }, status);
}

uint32_t tTrigger2Unit::acknowledge(tStatus2& status) {
  if (!usable(status)) return 0;
  _context.dispatcher->acknowledge(kInterruptSource, status);
  if (failed(status)) return 0;
  // The read-back pushes the posted acknowledge out to the device. A return of 0 may also mean
  // failure, so callers need to look at the status.
  return timerOf(_context).readBack(&status);
}

void tTrigger2Unit::enableEvents(tStatus2& status) {
  if (!usable(status) || _enabled != 0) return;
  _enabled = 1;
  // The counts are cleared while the source is still off, so the first event after enabling is
  // counted as 1. The FIFO record's count is not touched here.
  _record->resetCounts();
  _context.dispatcher->setEnabled(kInterruptSource, true, status);
  if (failed(status)) _enabled = 0;
}

void tTrigger2Unit::disableEvents(tStatus2& status) {
  if (!usable(status)) return;
  if (_enabled != 0) {
    _enabled = 0;
    _context.dispatcher->setEnabled(kInterruptSource, false, status);
    if (failed(status)) _enabled = 1;
  }
  _context.dispatcher->acknowledge(kInterruptSource, status);
}

void tTrigger2Unit::tCallbackA::onInterrupt() {
  iOutputTimingEventSink* observer = _owner._observer.load();
  (void)(observer != nullptr ? observer->onInterrupt() : kNotClaimed);
}

void tTrigger2Unit::tCallbackB::onInterrupt() {
  if (iOutputTimingEventSink* observer = _owner._observer.load()) observer->onEvent();
  if (iSampleCountObserver* counter = _owner._sampleCountObserver.load()) {
    // Trigger-2 events (this one counted already) less one, plus FIFO
    // events, in 32 bits as the dispatcher counts them.
    const uint32_t taken = _owner._record->countA() - 1 + _owner._fifoRecord->countA();
    // The value is widened only after the 32-bit sum, so it wraps as the counts do. Three
    // trigger-2 events and five FIFO events give 7; a first trigger-2 event with no FIFO events
    // gives 0.
    const uint64_t count = taken;
    counter->onSampleCount(count, nullptr);
  }
}

}  // namespace nVQTESSP100
