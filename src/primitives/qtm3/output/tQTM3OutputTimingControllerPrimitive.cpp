/*
 * Drives one output timer through its life by passing each step to a set of signal units and to
 * the block's FIFO primitive. initialize hands the units one context with the timer binding, this
 * object's settings record, the translator and the dispatcher; commit then programs them from that
 * record, arm loads the counters, start lets them run, and stop, disarm and uncommit lead back.
 * While the timer runs, the generated sample count is worked out from its latched positions and
 * the segment events seen so far. Until initialize has succeeded, the operations that need the
 * timer refuse with kErrMissingObject.
 */
#include "primitives/qtm3/output/tQTM3OutputTimingControllerPrimitive.h"

#include <new>

#include "primitives/output/generatedSampleCount.h"
#include "primitives/output/outputEventParts.h"
#include "primitives/qtm3/output/outTimerSequences.h"
#include "support/status.h"

namespace nVQTESSP100 {

using namespace nOutTimerSequences;

namespace {

// Bits 8..15 of 0x26 take a count of 1 to 256.
constexpr uint32_t kLargestBusStrobeCount = 256;

// The command of a strobe of bit 16, run under the block bus's lock.
class tCommandBit16 final : public iRegisterBusOperation {
 public:
  // Holds a reference only, so the timer must outlive the command.
  explicit tCommandBit16(tOutTimer& timer) : _timer(timer) {}
  void run(tStatus2* status) override {
    _timer.strobeCommandBit16(1, status);
    // The read back is part of the operation and so also happens before the lock is released.
    if (!failed(status)) _timer.readBack(status);
  }

 private:
  tOutTimer& _timer;
};

}  // namespace

// Touches no timer register; that begins in initialize. Only the binding with its timer, the
// translator and the FIFO are demanded here. A null busInterface makes just the two bus strobe
// calls refuse, and a null pll turns the tracking switch into a step that does nothing.
tQTM3OutputTimingControllerPrimitive::tQTM3OutputTimingControllerPrimitive(
    const tProductCapsRecord* caps, tOutTimerRecord* binding, iOutputBlockTranslator* translator,
    tQTM3OutputFIFOPrimitive* fifo, const tGUID* deviceGuid, tBusInterface* busInterface,
    nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status)
    : _caps(caps),
      _deviceGuid(deviceGuid),
      _binding(binding),
      _translator(translator),
      _fifo(fifo),
      _busInterface(busInterface),
      _pll(pll) {
  // Returning here leaves _notifier empty, which initialize tests, so an object that failed to
  // build cannot be brought into use later.
  if (failed(status)) return;
  if (binding == nullptr || binding->timer == nullptr || translator == nullptr || fifo == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  makeOutputEventNotifier(this, caps, _notifier, status);
  addPLLAdapter(pll, _notifier.get(), _adapter, status);
}

tQTM3OutputTimingControllerPrimitive::~tQTM3OutputTimingControllerPrimitive() {
  if (_notifier && _notifier->isAttached()) {
    // A destructor has no caller to report to, so the detach gets a status of its own that is
    // thrown away.
    tStatus2 dropped;
    _notifier->detachObserver(dropped);
  }
  _segment.detach();
  _trigger2.detach();
  // The adapter was built on the notifier's raw pointer and is known to the PLL. It therefore
  // leaves the PLL first, is destroyed next, and the notifier goes last.
  removePLLAdapter(_pll, _adapter);
  _adapter.reset();
  _notifier.reset();
}

// _initialized implies that the binding, translator, FIFO and dispatcher were not null, which is
// why the methods below use them without further checks once this returns true.
bool tQTM3OutputTimingControllerPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_initialized) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

void tQTM3OutputTimingControllerPrimitive::initialize(tQTM3OutTimerInterruptDispatcher* dispatcher, tStatus2& status) {
  if (failed(status)) return;
  if (_binding == nullptr || _translator == nullptr || _fifo == nullptr || dispatcher == nullptr || !_notifier) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // A second call would attach the units again over a live timer, so it is refused and the first
  // setup stays.
  if (_initialized) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  // The units receive the address of _settings, not a copy: a later setSettings reaches them
  // without a new attach.
  const tSignalUnitContext context{_binding, &_settings, _translator, dispatcher};
  _segment.attach(context, status);
  _startUnit.attach(context);
  _updateCounter.attach(context);
  _mode.attach(context);
  _updateInterval.attach(context);
  _trigger1.attach(context);
  _startTrigger.attach(context);
  _trigger2.attach(context, status);
  {
    // The pass closes with this block, ahead of the status check, so an error met while closing it
    // also keeps the object from becoming usable.
    tProgrammingPass pass(*_binding, status);
    _translator->prepare(status);
    resetForProgramming(timer(), status);
  }
  if (failed(status)) return;
  _fifo->setSettings(&_settings);
  _dispatcher = dispatcher;
  // Set last, since usable() takes it as proof that the whole setup went through.
  _initialized = true;
}

// Changes the record in place, because the units and the FIFO were given its address. Nothing
// reaches the timer until the next commit. There is no usable() check, so settings may be given
// before initialize.
void tQTM3OutputTimingControllerPrimitive::setSettings(const tOutputTimingSettingsData& settings, tStatus2& status) {
  replaceOutputTimingSettings(_settings, settings, status);
}

// The eight entries are taken in pairs, and their order is part of the contract: entries 4 and 5,
// for example, belong to the update interval, and moving them would hand another unit the wrong
// parameters.
void tQTM3OutputTimingControllerPrimitive::setProgrammingParams(const tOutputProgrammingParams& params,
                                                                tStatus2& status) {
  if (failed(status)) return;
  _trigger1.setParams(params[0], params[1]);
  _startTrigger.setParams(params[2], params[3]);
  _updateInterval.setParams(params[4], params[5]);
  _trigger2.setParams(params[6], params[7]);
}

void tQTM3OutputTimingControllerPrimitive::commit(tStatus2& status) {
  if (!usable(status)) return;
  {
    // The braces end this pass before the error path calls uncommit, which opens a pass of its own
    // on the same binding.
    tProgrammingPass pass(*_binding, status);
    _trigger1.program(status);
    _startTrigger.program(status);
    _updateInterval.program(status);
    _mode.program(status);
    _segment.load(status);
    _updateCounter.loadLengths(status);
    _fifo->program(status);
    _fifo->programBlock(status);
    _fifo->startIfNotStarted(status);
    _trigger2.program(status);
  }
  if (!failed(status)) return;
  // The half-done commit goes; what the undo meets is not reported over
  // the error that made it necessary.
  tStatus2 undo;
  // The failed status cannot be passed on: usable() would refuse it at once and nothing would be
  // undone.
  uncommit(undo);
}

void tQTM3OutputTimingControllerPrimitive::uncommit(tStatus2& status) {
  if (!usable(status)) return;
  {
    tScratchStatus step(status);
    // On a scratch status, so that a FIFO that fails here does not stop the units from being
    // undone. With the mark gone, the next commit or arm starts the FIFO again.
    _fifo->clearStarted(step);
  }
  _trigger1.undo(status);
  _updateInterval.idle(status);
  _trigger2.undo(status);
  _segment.unbindCallbacks(status);
  _startTrigger.undo(status);
  tProgrammingPass pass(*_binding, status);
  _translator->finish(status);
}

void tQTM3OutputTimingControllerPrimitive::arm(tStatus2& status) {
  if (!usable(status)) return;
  // commit has already done this, but disarm clears the mark; the repeat lets a second arm follow
  // a disarm without a new commit.
  _fifo->startIfNotStarted(status);
  _updateInterval.load(status);
  _updateCounter.load(status);
  timer().strobeCommandBit21(1, &status);
  if (!failed(status)) timer().readBack(&status);
  // Qualified because the member of the same name would otherwise hide the free function.
  nOutTimerSequences::setTrigger1Enable(timer(), 0, status);
  if (failed(status)) return;
  // The count is reset here and not in stop, so the total of a finished run can be read until the
  // next arm. From _running = 1 on, a query reads the timer.
  _generated = 0;
  _running = 1;
  switchPLLTracking(_settings.pllTracking != 0, status);
}

void tQTM3OutputTimingControllerPrimitive::start(tStatus2& status) {
  if (!usable(status)) return;
  _startUnit.prepare(*_fifo, status);
  // Only a sample count observer needs these events from here. The single-point primitive switches
  // them on and off itself through the timing interface.
  if (_sampleCountObserverSet != 0) {
    _trigger2.enableEvents(status);
    _fifo->enableEvents(status);
  }
  // Enabled before the counters are armed, so that the end of a short first segment is not missed.
  _segment.enableEvents(status);
  if (failed(status)) return;
  _binding->startFlag3 = 1;
  _binding->startFlag2 = 1;
  // The event count must begin at zero for this run, because the generated sample count is built
  // on it; hence it is reset after the last early return and before armCounters.
  _segment.resetEvents();
  _binding->startFlag1 = 1;
  armCounters(*_binding, status);
  // With any other start source the method ends with the counters armed.
  if (_startTrigger.startsBySoftware()) {
    timer().strobeCommandBit0(1, &status);
    if (!failed(status)) timer().readBack(&status);
  }
}

void tQTM3OutputTimingControllerPrimitive::stop(tStatus2& status) {
  if (!usable(status)) return;
  // Every step runs whatever an earlier one met: a stop that gave up half
  // way would leave sources enabled on a timer that no longer runs.
  {
    tScratchStatus step(status);
    // The timer gets its command before anything else, so the positions read below are taken after
    // it.
    timer().strobeCommandBit29(1, step);
  }
  _binding->startFlag1 = 0;
  _binding->startFlag2 = 0;
  _binding->startFlag3 = 0;
  _running = 0;
  {
    tScratchStatus step(status);
    // Called directly, since getGeneratedSampleCount skips the timer once _running is 0. This
    // stores the final count that later queries return, and it has to come before the segment
    // events are switched off because it uses them.
    updateGeneratedSampleCount(step);
  }
  {
    tScratchStatus step(status);
    _segment.disableEvents(step);
  }
  {
    tScratchStatus step(status);
    _trigger2.disableEvents(step);
  }
  tScratchStatus step(status);
  _fifo->disableEvents(step);
  // Acknowledged after the disable, so that an event left over from this run is not taken for one
  // of the next.
  _fifo->acknowledgeEvents(step);
}

void tQTM3OutputTimingControllerPrimitive::disarm(tStatus2& status) {
  if (!usable(status)) return;
  // Reads the record as it stands now, so pllTracking must not change between arm and disarm.
  if (_settings.pllTracking != 0) {
    tScratchStatus step(status);
    switchPLLTracking(false, step);
  }
  {
    tScratchStatus step(status);
    nOutTimerSequences::setTrigger1Enable(timer(), 0, step);
  }
  tScratchStatus step(status);
  _fifo->clearStarted(step);
}

void tQTM3OutputTimingControllerPrimitive::switchPLLTracking(bool on, tStatus2& status) {
  // A board without a PLL or adapter is not an error here: a request for tracking is passed over
  // silently.
  if (failed(status) || _pll == nullptr || !_adapter) return;
  if (on) {
    _pll->activateObserver(_adapter.get(), status);
  } else {
    _pll->deactivateObserver(_adapter.get(), status);
  }
}

void tQTM3OutputTimingControllerPrimitive::updateGeneratedSampleCount(tStatus2& status) {
  uint32_t update = 0;
  uint32_t segment = 0;
  latchPositions(timer(), update, segment, status);
  if (failed(status)) return;
  const tGenerationShape shape{_settings.firstSegmentLength, _settings.segmentLength, _settings.segmentCount};
  // Taking the mark also clears it, so one segment event is not accounted for twice by successive
  // calls.
  const bool seen = _segment.takeEventSeen();
  const tGenerationProgress progress{_segment.events(), seen, update, segment};
  if (computeGeneratedSampleCount(shape, progress, _generated)) return;
  // The timer showed a position it cannot be in with these lengths (or
  // none are set): the last good count stands.
  if (seen) _segment.restoreEventSeen();
  setStatus(status, kErrValueTooLarge, kSource, __LINE__);
}

// Returns a reference to the member, not a snapshot: the value behind it changes with a later
// query, stop or arm. If the timer cannot be read, the status fails and the last good count is
// returned.
const uint64_t& tQTM3OutputTimingControllerPrimitive::getGeneratedSampleCount(tStatus2& status) {
  if (usable(status) && _running != 0) updateGeneratedSampleCount(status);
  return _generated;
}

// An unusable object reads as 0, so a caller must look at the status to tell that from a clear
// bit.
uint32_t tQTM3OutputTimingControllerPrimitive::getStatusBit21(tStatus2& status) {
  if (!usable(status)) return 0;
  return statusBit(timer(), 21, 0, status);
}

uint32_t tQTM3OutputTimingControllerPrimitive::getStatusBit23(tStatus2& status) {
  if (!usable(status)) return 0;
  return statusBit(timer(), 23, 0, status);
}

uint32_t tQTM3OutputTimingControllerPrimitive::getStatusBit25(tStatus2& status) {
  // An error that cannot be read counts as the block's error.
  if (!usable(status)) return 1;
  return statusBit(timer(), 25, 1, status);
}

// Only 0 and 1 are accepted; a 2 is refused before the timer is touched.
void tQTM3OutputTimingControllerPrimitive::setTrigger1Enable(uint32_t value, tStatus2& status) {
  if (!usable(status)) return;
  if (value > 1) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  nOutTimerSequences::setTrigger1Enable(timer(), value, status);
}

void tQTM3OutputTimingControllerPrimitive::strobeCommandBit16WhenIdle(tStatus2& status) {
  if (!usable(status)) return;
  // The wait comes before the lock is taken, so other users of the bus are not held up while the
  // timer is busy.
  waitWhileBusy(timer(), kErrOutTimerStartTimeout, status);
  if (failed(status)) return;
  iRegisterBus* bus = timer().bus();
  if (bus == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The command lives in this stack frame, so runUnderLock has to be done with it when it returns.
  tCommandBit16 command(timer());
  bus->runUnderLock(command, &status);
}

void tQTM3OutputTimingControllerPrimitive::setUpdateInterval(uint32_t interval, tStatus2& status) {
  if (!usable(status)) return;
  // The record follows only an interval the unit accepted; after a refusal the next commit still
  // programs the old one.
  if (_updateInterval.setInterval(interval, status)) _settings.updateInterval = interval;
}

uint32_t tQTM3OutputTimingControllerPrimitive::acknowledgeTrigger2Event(tStatus2& status) {
  if (!usable(status)) return 0;
  return _trigger2.acknowledge(status);
}

void tQTM3OutputTimingControllerPrimitive::enableTrigger2Events(tStatus2& status) {
  if (usable(status)) _trigger2.enableEvents(status);
}

void tQTM3OutputTimingControllerPrimitive::disableTrigger2Events(tStatus2& status) {
  if (usable(status)) _trigger2.disableEvents(status);
}

void tQTM3OutputTimingControllerPrimitive::armWithBusStrobe(uint16_t count, tStatus2& status) {
  if (!usable(status)) return;
  if (_busInterface == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Both refusals come before the first register write, so a bad call changes nothing: 0 and 257
  // are turned away, 1 and 256 pass.
  if (count == 0 || count > kLargestBusStrobeCount) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  _busInterface->reg78W.write(kBusStrobeArm, &status);
  if (!failed(status)) _busInterface->readBack(&status);
  timer().setListCount(count, &status);
  timer().reg26.flush(&status, false);
  if (!failed(status)) timer().readBack(&status);
  // Strobed last, when the bus interface is armed and the count is already in the timer.
  timer().strobeCommandBit22(1, &status);
  if (!failed(status)) timer().readBack(&status);
}

uint32_t tQTM3OutputTimingControllerPrimitive::disarmWithBusStrobe(tStatus2& status) {
  if (!usable(status)) return 0;
  if (_busInterface == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  // The timer is commanded before the bus interface is disarmed, the reverse of the arming order.
  // The result is the word read back after the disarm, or 0 on an error.
  timer().strobeCommandBit29(1, &status);
  if (!failed(status)) timer().readBack(&status);
  _busInterface->reg78W.write(kBusStrobeDisarm, &status);
  if (failed(status)) return 0;
  return _busInterface->readBack(&status);
}

// Answers from the settings alone, so it can be asked before commit. With updateClockMode 0 and
// segmentEventMode 1 it is true; changing either value makes it false.
bool tQTM3OutputTimingControllerPrimitive::usesSegmentEvents() const {
  return _settings.updateClockMode == 0 && _settings.segmentEventMode == 1;
}

bool tQTM3OutputTimingControllerPrimitive::usesFIFOEvents() const { return _settings.flag13 == 1; }

void tQTM3OutputTimingControllerPrimitive::attachSegmentObserver(iOutputTimingEventSink* observer, tStatus2& status) {
  if (failed(status)) return;
  // Null is refused because a null observer is how detachSegmentObserver clears the place. An
  // observer already there is replaced without an error, unlike in claim.
  if (observer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _segment.setObserver(observer);
}

void tQTM3OutputTimingControllerPrimitive::detachSegmentObserver(tStatus2& status) {
  if (!failed(status)) _segment.setObserver(nullptr);
}

// The slot indexes _claims unchecked, so callers pass only the constants 0 and 1. A slot has one
// holder at a time: a second claim fails until the release, even from the same reporter. The line
// lets each entry point report its own place.
void tQTM3OutputTimingControllerPrimitive::claim(uint32_t slot, nVQQTM3R100::iPLLObserver* reporter, uint32_t line,
                                                 tStatus2& status) {
  if (failed(status)) return;
  if (reporter == nullptr || _claims[slot] != nullptr) {
    setStatus(status, kErrNotAllowed, kSource, line);
    return;
  }
  _claims[slot] = reporter;
}

void tQTM3OutputTimingControllerPrimitive::claimFirst(nVQQTM3R100::iPLLObserver* reporter, tStatus2& status) {
  claim(0, reporter, kClaimFirstLine, status);
}

void tQTM3OutputTimingControllerPrimitive::claimSecond(nVQQTM3R100::iPLLObserver* reporter, tStatus2& status) {
  claim(1, reporter, kClaimSecondLine, status);
}

// Clears the slot whoever holds it, and an empty slot is no error; a cleanup may therefore call
// this without having claimed.
void tQTM3OutputTimingControllerPrimitive::releaseFirst(tStatus2& status) {
  if (!failed(status)) _claims[0] = nullptr;
}

void tQTM3OutputTimingControllerPrimitive::releaseSecond(tStatus2& status) {
  if (!failed(status)) _claims[1] = nullptr;
}

void tQTM3OutputTimingControllerPrimitive::attachTrigger2Observer(iOutputTimingEventSink* observer, tStatus2& status) {
  if (usable(status)) _trigger2.attachObserver(observer, status);
}

void tQTM3OutputTimingControllerPrimitive::detachTrigger2Observer(tStatus2& status) {
  if (usable(status)) _trigger2.detachObserver(status);
}

void tQTM3OutputTimingControllerPrimitive::setSampleCountObserver(iSampleCountObserver* observer, tStatus2& status) {
  if (!usable(status)) return;
  _trigger2.setSampleCountObserver(observer, status);
  // The FIFO takes part only when fifoEnable is 0. If it fails, the trigger-2 unit's observer is
  // withdrawn as well, so no half-attached observer remains.
  if (observer != nullptr && _settings.fifoEnable == 0) {
    _fifo->setSampleCountObserver(observer, status);
    if (failed(status)) {
      tStatus2 dropped;
      _trigger2.setSampleCountObserver(nullptr, dropped);
      return;
    }
  } else if (observer == nullptr) {
    // Cleared without asking fifoEnable, since the record may have changed after the observer was
    // set.
    _fifo->setSampleCountObserver(nullptr, status);
  }
  if (!failed(status)) _sampleCountObserverSet = observer != nullptr ? 1 : 0;
}

// Needs no initialize and has no status: a missing translator is reported through the returned
// code itself.
int32_t tQTM3OutputTimingControllerPrimitive::getBlockErrorCode() const {
  return _translator != nullptr ? _translator->getErrorCode() : kErrMissingObject;
}

}  // namespace nVQTESSP100
