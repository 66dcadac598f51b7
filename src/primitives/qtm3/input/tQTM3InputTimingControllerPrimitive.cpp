/*
 * Turns stored settings and routes into timer register values, then runs the timer and the
 * interrupt callbacks around it. The order of use is setSettings and route entries, commit, arm,
 * start, then disarm and uncommit; commit fills _program, which programTimer and armSequence read.
 * Hardware steps are skipped once the status has failed, so the first error stops later writes
 * while begin and end calls still pair up. Callbacks wake waitForTrigger through two events and
 * keep the interrupt counts that getPosition uses as upper halves of 64-bit positions.
 */
#include "primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h"

#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/translators/inputEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {
// In-timer sources the controller watches.
constexpr uint32_t kSource7 = 7;
constexpr uint32_t kSource9 = 9;
constexpr uint32_t kSource11 = 11;
constexpr uint32_t kSource12 = 12;
constexpr uint32_t kSource14 = 14;

// Configuration strobes of 0x38.
constexpr uint16_t kConfigReset = 1;
constexpr uint16_t kConfigBegin = 2;
constexpr uint16_t kConfigEnd = 4;
constexpr uint16_t kConfigFIFOClear = 16;

// The arm command: arm, load, and the clock loads the program asks for.
constexpr uint32_t kArmBits = 0x40 | 0x100;
constexpr uint32_t kArmClockA = 0x400;
constexpr uint32_t kArmClockB = 0x1000;

constexpr tSyncParameters kEventParameters{1, 2, 12, 0};

// Gives the value the count registers take: 100 becomes 99 and 1 becomes 0. Zero wraps to
// 0xFFFFFFFF.
uint32_t countMinusOne(uint32_t n) { return n - 1u; }
}  // namespace

// ---------------------------------------------------------------------------
// Construction

tQTM3InputTimingControllerPrimitive::tQTM3InputTimingControllerPrimitive(
    tBrdServices* boardServices, tInTimerRecord* binding, iInputBlockTranslator* translator,
    tQTM3BlockInterruptDispatcher* block, tQTM3InTimerInterruptDispatcher* inTimerSources, iInputFIFOPrimitive* fifo,
    nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status)
    : _binding(binding),
      _boardServices(boardServices),
      _translator(translator),
      _fifo(fifo),
      _block(block),
      _inTimerSources(inTimerSources),
      _pll(pll) {
  // Both events are opened before the pointer check, so an incomplete controller can still own
  // them. That is why the destructor and abort test each event for null.
  _triggerEvent = syncOpen(kEventParameters, nullptr);
  if (failed(status)) return;
  // Without its trigger event the controller could never wait for a trigger:
  // a controller that cannot have it is not built.
  if (_triggerEvent == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  int32_t code = 0;
  _doneEvent = syncOpen(kEventParameters, &code);
  if (_doneEvent == nullptr) {
    // A negative code from the open call is passed on; any other failure to deliver the event
    // counts as lack of memory.
    setStatus(status, code < 0 ? code : kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  // The PLL is left out of this check because it is optional: its uses in attachEventNotifier,
  // arm, disarm and the destructor test it for null.
  if (binding == nullptr || binding->timer == nullptr || boardServices == nullptr || translator == nullptr ||
      block == nullptr || inTimerSources == nullptr || fifo == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _s12Record = inTimerSources->notifier(kSource12, status);
  if (failed(status)) return;
  // Set only after the required objects are known to exist, since timer() dereferences the binding
  // without a test and usable() relies on this flag. It stays set when the reset below fails; that
  // failure is reported through the status.
  _built = true;
  beginProgramming(status);
  _translator->resetRegisters(status);
  reset(status);
  endProgramming(status);
  // Hands over the address of the settings member, not a copy. setSettings assigns in place, so
  // the address stays valid and refers to the newest values, but only as long as this controller
  // lives.
  _fifo->setSettingsSource(&_settings.fifo);
}

tQTM3InputTimingControllerPrimitive::~tQTM3InputTimingControllerPrimitive() {
  tStatus2 dropped;
  // The adapter must leave the PLL's observers before it is destroyed below, or the PLL would be
  // left with a dangling pointer. The scratch status is dropped because a destructor has no caller
  // to report to.
  if (_pll != nullptr && _adapter.get() != nullptr) _pll->removeObserver(_adapter.get(), dropped);
  _pll = nullptr;
  _adapter.reset();
  if (_doneEvent != nullptr) syncClose(_doneEvent);
  if (_triggerEvent != nullptr) syncClose(_triggerEvent);
}

// Gate for the public operations that touch the timer. An earlier failure is kept as it is; a
// controller whose construction stopped early gets kErrMissingObject instead of a null
// dereference.
bool tQTM3InputTimingControllerPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_built) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

void tQTM3InputTimingControllerPrimitive::attachEventNotifier(tInputHardwareEventNotifier* notifier,
                                                              tStatus2& status) {
  if (failed(status)) return;
  if (notifier == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kMissingNotifierLine);
    return;
  }
  _notifier = notifier;
  // Kept only once the PLL took it.
  auto* adapter = new tPLLObserverAdapter(static_cast<nVQQTM3R100::iPLLObserver*>(notifier), status);
  if (adapter != nullptr && !failed(status) && _pll != nullptr) _pll->addObserver(adapter, status);
  holdNew(_adapter, adapter, status, kSource, __LINE__);
}

// ---------------------------------------------------------------------------
// Small steps

void tQTM3InputTimingControllerPrimitive::strobeConfig(uint16_t value, tStatus2& status) {
  if (!failed(status)) timer().writeConfigStrobe(value, &status);
}

void tQTM3InputTimingControllerPrimitive::beginProgramming(tStatus2& status) {
  // The count changes even when the status has failed and the strobe is skipped. Each begin
  // therefore needs its matching end on failure paths too, which is why commit has no return
  // between the two. The atomic reference is needed because the count is a plain field of the
  // binding record.
  std::atomic_ref<uint32_t>(_binding->useCount).fetch_add(1);
  strobeConfig(kConfigBegin, status);
}

void tQTM3InputTimingControllerPrimitive::endProgramming(tStatus2& status) {
  std::atomic_ref<uint32_t>(_binding->useCount).fetch_sub(1);
  strobeConfig(kConfigEnd, status);
}

tQTM3InterruptNotifier* tQTM3InputTimingControllerPrimitive::record(uint32_t id) {
  // Uses a scratch status, so a failed lookup gives null and leaves the caller's status alone.
  // countA then reads such a source as a count of 0.
  tStatus2 lookup;
  return _inTimerSources != nullptr ? _inTimerSources->notifier(id, lookup) : nullptr;
}

void tQTM3InputTimingControllerPrimitive::install(uint32_t id, iQTM3InterruptCallback* a, iQTM3InterruptCallback* b,
                                                  tStatus2& status) {
  if (failed(status)) return;
  tQTM3InterruptNotifier* notifier = _inTimerSources->notifier(id, status);
  if (notifier != nullptr && !failed(status)) notifier->setCallbacks(a, b);
}

void tQTM3InputTimingControllerPrimitive::remove(uint32_t id, tStatus2& status) {
  if (!failed(status)) _block->unbind(id, status);
}

void tQTM3InputTimingControllerPrimitive::clearCounts(uint32_t id, tStatus2& status) {
  if (failed(status)) return;
  tQTM3InterruptNotifier* notifier = _inTimerSources->notifier(id, status);
  if (notifier != nullptr && !failed(status)) notifier->resetCounts();
}

void tQTM3InputTimingControllerPrimitive::enable(uint32_t id, bool on, tStatus2& status) {
  if (!failed(status)) _inTimerSources->setEnabled(id, on, status);
}

void tQTM3InputTimingControllerPrimitive::acknowledge(uint32_t id, tStatus2& status) {
  if (!failed(status)) _inTimerSources->acknowledge(id, status);
}

// Runs inside the constructor's begin and end pair. The reset strobe comes first, then the
// register values, then the source mask and the FIFO clear, and the closing read is skipped if one
// of these failed.
void tQTM3InputTimingControllerPrimitive::reset(tStatus2& status) {
  tInTimer& t = timer();
  strobeConfig(kConfigReset, status);
  t.reg04.setBit0(_binding->blockFlag, &status);
  t.reg04.flush(&status, false);
  t.reg08.set(0, &status);
  t.reg0C.set(0, &status);
  t.reg10.set(0, &status);
  t.reg14.set(0, &status);
  t.reg18.set(0, &status);
  t.reg1C.set(0, &status);
  t.reg20.set(0, &status);
  t.reg24.set(0, &status);
  // Every interrupt source off.
  if (!failed(status)) t.reg30.write(0xFFFFFFFFu, &status);
  strobeConfig(kConfigFIFOClear, status);
  if (!failed(status)) t.readBack(&status);
}

// ---------------------------------------------------------------------------
// Commit

void tQTM3InputTimingControllerPrimitive::commit(tStatus2& status) {
  // Works in three stages: translate settings and routes into _program, write the hardware between
  // the begin and end strobes, then install callbacks. Nothing is enabled here; arm does that.
  // Settings must stay unchanged until uncommit, because disarm and uncommit look at them again to
  // decide what to undo.
  if (!usable(status)) return;
  tInputTimingProgram& p = _program;
  const tInputTimingSettingsData& s = _settings;
  uint32_t* r = _routes;
  const tStatusRef ref = tStatusRef::of(status);
  auto good = [&] { return !failed(status); };

  if (s.mirrorClockRoute != 0) {
    // Overwrites the route block itself, so the copied clock 2 entries are still there at the next
    // commit. It must come before the load flags below, which depend on whether the clock 2 route
    // is zero.
    r[kRouteClock2] = r[kRouteClock1];
    r[kRouteClock2Polarity] = r[kRouteClock1Polarity];
    r[kRouteRegister08Bit27] = 0;
  }
  beginProgramming(status);
  // A zero clock route means the timer has to load its own counts for that clock. With both routes
  // zero, separateClockB set gives loadClockB 1 and loadClockA 1; separateClockB clear gives
  // loadClockB 0 and loadClockA 1. With clock 1 routed, clock 2 at zero and separateClockB clear,
  // loadClockA is still 1.
  if (good()) p.loadClockB = (r[kRouteClock2] == 0 && s.separateClockB != 0) ? 1 : 0;
  {
    uint32_t v = checkInputRoute12(r[kRouteRegister08Bit27], ref);
    if (good()) p.register08Bit27 = v;
  }
  _translator->setClock2Select(r[kRouteClock2], r[kRouteClock2Polarity], status);
  // Put back to 2 at each commit so that a mode 0 or 1 chosen by an earlier commit does not
  // survive. Only countMode 2 without startOnArm changes it below.
  if (good()) p.modeSelect = 2;
  if (good())
    p.loadClockA = (r[kRouteClock1] == 0 || (r[kRouteClock2] == 0 && s.separateClockB == 0)) ? 1 : 0;
  _translator->setClock1Select(r[kRouteClock1], r[kRouteClock1Polarity], 1, status);
  {
    uint32_t v = checkTimerBit24Enable(static_cast<uint32_t>(s.timerBit24Enable), ref);
    if (good()) p.register08Bit24 = v;
  }
  _translator->setTriggerASelect(r[kRouteTriggerA], r[kRouteTriggerAPolarity], status);
  if (good()) {
    timer().reg08.setBit24(p.register08Bit24, &status);
    timer().reg08.flush(&status, false);
    if (good()) timer().readBack(&status);
  }

  // These values hold when startOnArm is set: the start route is then ignored and the start select
  // is written with its enable argument at 0. The other branch replaces all three.
  uint32_t startSelect = 31;
  uint32_t startPolarity = 1;
  uint32_t startEnable = 0;
  if (s.startOnArm != 0) {
    // The in-timer select is translated only while the register 08 bit 27 route is zero; otherwise
    // the field is written as 0.
    uint32_t select = r[kRouteRegister08Bit27] == 0 ? translateInTimerSelect(r[kRouteInTimerSelect], ref) : 0;
    if (good()) {
      p.register04Bits22to26 = select;
      p.register04Bit20 = 0;
    }
  } else {
    if (s.countMode == 1 && good()) p.modeSelect = 2;
    if (s.countMode == 2) {
      // A nonzero secondCount selects mode 1, which needs the trigger B select and callbacks on
      // sources 11 and 7. _mode1 remembers this for arm, disarm and uncommit. With secondCount at
      // zero, mode 0 is used and repeatEnable decides register 04 bit 16.
      if (s.secondCount != 0) {
        if (good()) p.modeSelect = 1;
        _translator->setTriggerBSelect(r[kRouteTriggerB], r[kRouteTriggerBPolarity], 1, status);
        if (good()) {
          p.secondCount = s.secondCount;
          _mode1 = 1;
        }
      } else if (good()) {
        p.modeSelect = 0;
        p.register04Bit16Source = s.repeatEnable;
      }
    }
    if (good()) p.sampleCount = s.sampleCount;
    uint32_t end = translateInputEndMode(static_cast<uint32_t>(s.endMode), ref);
    if (good()) p.register08Bits20to21 = end;
    uint32_t select = translateInTimerSelect(r[kRouteInTimerSelect], ref);
    if (good()) p.register04Bits22to26 = select;
    uint32_t bit20 = checkInputRoute11(r[kRouteRegister04Bit20], ref);
    if (good()) p.register04Bit20 = bit20;
    startSelect = r[kRouteStart];
    startPolarity = r[kRouteStartPolarity];
    startEnable = 1;
  }
  _translator->setStartSelect(startSelect, startPolarity, startEnable, status);
  {
    uint32_t divide = checkDivideEnable(static_cast<uint32_t>(s.divideEnable), ref);
    uint32_t auxiliary = checkAuxiliaryEnable(static_cast<uint32_t>(s.auxiliaryEnable), ref);
    uint32_t bit7 = checkInputRoute15(r[kRouteRegister08Bit7], ref);
    if (good()) {
      p.divideEnable = divide;
      p.auxiliaryEnable = auxiliary;
      p.register08Bit7 = bit7;
      p.divideCount = static_cast<uint16_t>(s.divideCount);
    }
  }
  if (good()) {
    _boardServices->reg16W.setBit0(1, &status);
    _boardServices->reg16W.flush(&status, false);
  }
  if (good()) {
    // Route and polarity must both match for the clocks to count as the same. Route 5 with
    // polarity 0 against route 5 with polarity 1 is two clocks, so bit 14 becomes 1 if
    // separateClockB is set.
    bool sameClock = r[kRouteClock1] == r[kRouteClock2] && r[kRouteClock1Polarity] == r[kRouteClock2Polarity];
    p.register04Bit14 = (s.separateClockB != 0 && !sameClock) ? 1 : 0;
    p.clockBFirstCount = s.clockBFirstCount;
    p.clockBReloadCount = s.clockBReloadCount;
    p.clockAFirstCount = s.clockAFirstCount;
    p.clockAReloadCount = s.clockAReloadCount;
  }
  programTimer(status);
  _translator->setFiniteFlag(isFiniteWithoutRepeat() ? 1 : 0, status);
  _fifo->program(status);
  endProgramming(status);

  if (good()) {
    // A second commit without an uncommit in between does not install the source 9 callbacks
    // again.
    if (_s9Registered == 0) {
      install(kSource9, &_s9A, &_s9B, status);
      if (good()) _s9Registered = 1;
    }
    // The done event is signalled from sources 9 and 12 only in mode 1 with a nonzero endMode.
    // Otherwise the pointer is null, and the callbacks test for that before signalling.
    iSync* signal = nullptr;
    if (_mode1 != 0) {
      install(kSource11, &_s11A, &_s11B, status);
      install(kSource7, &_s7A, &_s7B, status);
      if (s.endMode != 0) signal = _doneEvent;
    }
    _s9Signal.store(signal);
    _s12Signal.store(signal);
    bool s12Flag = _s12ObserverFlag != 0 || _s12CounterFlag != 0;
    if (s12Flag || (_mode1 != 0 && s.endMode != 0)) install(kSource12, &_s12A, &_s12B, status);
    // Here nobody but the controller needs source 12, so it runs as a one-shot: on11Second enables
    // it and on12Second disables it after one event. With an observer or a counter set, arm
    // enables it and it stays enabled until disarm.
    if (_mode1 != 0 && s.endMode != 0 && !s12Flag) {
      _reenableRecord.store(_s12Record);
      _oneShot.store(1);
      _reenable.store(1);
    } else {
      _reenable.store(0);
      _reenableRecord.store(nullptr);
      _oneShot.store(0);
    }
    if (_b13ObserverFlag != 0 || _b13CounterFlag != 0) _translator->registerSource13Callbacks(&_b13A, &_b13B, status);
    if (_s14Flag != 0) install(kSource14, &_s14A, &_s14B, status);
    if (_b8Flag != 0) _translator->registerSource8Callbacks(&_b8A, &_b8B, status);
  }
  if (failed(status)) {
    // A fresh status is required: with the failed one, uncommit would return at once and leave
    // callbacks installed. The caller still sees the original error.
    tStatus2 undo;
    uncommit(undo);
  }
  // An abort stays in force through disarm and another arm; only this line clears it.
  _abort.store(0);
}

// Writes the mode and count registers from _program. It runs inside commit's begin and end pair;
// the clock counts are left to armSequence, which loads them just before the arm command.
void tQTM3InputTimingControllerPrimitive::programTimer(tStatus2& status) {
  if (failed(status)) return;
  tInTimer& t = timer();
  const tInputTimingProgram& p = _program;
  t.reg08.setBit7(p.register08Bit7, &status);
  t.reg04.setBit12(p.divideEnable, &status);
  // A divide count of 10 is written as 9. Counts of 0 and 1 leave the register untouched, which
  // also avoids wrapping 0 to 0xFFFFFFFF.
  if (p.divideEnable == 1 && p.divideCount > 1) {
    t.reg24.set(static_cast<uint32_t>(p.divideCount - 1), &status);
    t.reg24.flush(&status, false);
  }
  t.reg04.setBit14(p.register04Bit14, &status);
  // The bit is the inverse of its source: repeatEnable 0 writes 1, and a nonzero repeatEnable
  // writes 0.
  t.reg04.setBit16(p.register04Bit16Source == 0 ? 1 : 0, &status);
  // Bit 17 is 1 only for mode 2. Bits 13, 2 and 1 are set together for mode 1 and cleared together
  // otherwise, so a change of mode leaves nothing behind. The second count is written only in mode
  // 1.
  if (p.modeSelect != 1) {
    t.reg04.setBit17(p.modeSelect == 2 ? 1 : 0, &status);
    t.reg04.setBit13(0, &status);
    t.reg04.setBit2(0, &status);
    t.reg04.setBit1(0, &status);
  } else {
    t.reg04.setBit17(0, &status);
    t.reg04.setBit13(1, &status);
    t.reg04.setBit2(1, &status);
    t.reg04.setBit1(1, &status);
    t.reg18.set(countMinusOne(p.secondCount), &status);
    t.reg18.flush(&status, false);
  }
  t.reg04.flush(&status, false);
  t.reg14.set(countMinusOne(p.sampleCount), &status);
  t.reg14.flush(&status, false);
  if (!failed(status)) t.strobeCommandBit5(1, &status);
  t.reg08.setBit18(p.register08Bit18, &status);
  t.reg08.setBit17(p.register08Bit17, &status);
  t.reg08.setBit19(p.register08Bit19, &status);
  t.reg08.setBits20to21(p.register08Bits20to21, &status);
  t.reg08.setBit30(1, &status);
  t.reg08.flush(&status, false);
  // No flush follows these two changes here. Both branches on loadClockA in armSequence flush
  // register 04 before the arm command is written.
  t.reg04.setBits22to26(p.register04Bits22to26, &status);
  t.reg04.setBit20(p.register04Bit20, &status);
  if (!failed(status)) t.readBack(&status);
}

// ---------------------------------------------------------------------------
// Arm, start, stop, disarm, uncommit

void tQTM3InputTimingControllerPrimitive::arm(tStatus2& status) {
  if (!usable(status)) return;
  const tInputTimingSettingsData& s = _settings;
  // Interrupt sources are prepared and enabled before the timer is armed further down, so an event
  // right after arming finds its callbacks active and its counts cleared.
  _fifo->enableInterrupt(status);
  // The guard keeps a repeated arm from zeroing the source 9 count in the middle of a run, since
  // getPosition builds on it. Counts are cleared before the source is enabled so that new
  // interrupts are not lost.
  if (_s9Enabled == 0 && !failed(status)) {
    clearCounts(kSource9, status);
    _s9Fired.store(0);
    enable(kSource9, true, status);
    if (!failed(status)) _s9Enabled = 1;
  }
  if ((_s12ObserverFlag != 0 || _s12CounterFlag != 0) && !failed(status)) {
    _s12Events.store(0);
    clearCounts(kSource12, status);
    enable(kSource12, true, status);
  }
  if (_mode1 != 0 && !failed(status)) {
    // Leftovers from an earlier run have to go before sources 7 and 11 are enabled: an event still
    // signalled or a set _waited would let waitForTrigger return before the new trigger.
    _stoppedByError.store(0);
    _waited.store(0);
    _triggerEvent->reset();
    _doneEvent->reset();
    clearCounts(kSource7, status);
    enable(kSource7, true, status);
    clearCounts(kSource11, status);
    enable(kSource11, true, status);
  }
  if ((_b13ObserverFlag != 0 || _b13CounterFlag != 0) && !failed(status)) {
    _b13Events.store(0);
    _translator->enableSource13(status);
  }
  if (_s14Flag != 0) enable(kSource14, true, status);
  if (_b8Flag != 0 && !failed(status)) _translator->enableSource8(status);
  // With a start route and no startOnArm, arming is left to start(). In the other cases the timer
  // is armed here and start() only sends a strobe, so one arm and start pair runs armSequence
  // once.
  if (s.startOnArm != 0 || _routes[kRouteStart] == 0) armSequence(status);
  // Without a notifier there is no adapter and nothing for the PLL to follow.
  if (_pll != nullptr && _adapter.get() != nullptr && !failed(status)) {
    if (s.followPLL != 0) _pll->activateObserver(_adapter.get(), status);
    else _pll->deactivateObserver(_adapter.get(), status);
  }
  if (failed(status)) {
    // disarm needs a fresh status to do anything; the first error remains in the caller's status.
    tStatus2 undo;
    disarm(undo);
  }
}

void tQTM3InputTimingControllerPrimitive::armSequence(tStatus2& status) {
  if (failed(status)) return;
  tInTimer& t = timer();
  const tInputTimingProgram& p = _program;
  beginProgramming(status);
  std::atomic_ref<uint32_t>(_binding->useCount).fetch_sub(1);
  strobeConfig(kConfigEnd, status);
  // This strobe is sent for divide counts above 1, the same limit that programTimer uses for
  // writing the divide register.
  if (p.divideCount > 1 && !failed(status)) t.strobeCommandBit7(1, &status);
  if (p.loadClockA != 0) {
    // Bit 7 is cleared while the counts change and set again only when both are in place. The
    // first count is written and strobed before the reload count, so the strobe belongs to the
    // first count.
    t.reg04.setBit7(0, &status);
    t.reg04.setBits4to6(p.modeSelect == 2 ? 0 : 6, &status);
    t.reg04.flush(&status, false);
    t.reg0C.set(countMinusOne(p.clockAFirstCount), &status);
    t.reg0C.flush(&status, false);
    if (!failed(status)) t.strobeCommandBit9(1, &status);
    t.reg10.set(countMinusOne(p.clockAReloadCount), &status);
    t.reg10.flush(&status, false);
    t.reg04.setBit7(1, &status);
    t.reg04.flush(&status, false);
  } else {
    t.reg04.flush(&status, false);
  }
  if (p.loadClockB != 0) {
    // Clock B follows the same order as clock A, with bit 9 as the bit that is cleared and set
    // again. Register 08 bit 27 is applied only on this path.
    t.reg04.setBit9(0, &status);
    t.reg04.setBit8(1, &status);
    t.reg04.flush(&status, false);
    t.reg08.setBit27(p.register08Bit27, &status);
    t.reg08.flush(&status, false);
    t.reg1C.set(countMinusOne(p.clockBFirstCount), &status);
    t.reg1C.flush(&status, false);
    if (!failed(status)) t.strobeCommandBit11(1, &status);
    t.reg20.set(countMinusOne(p.clockBReloadCount), &status);
    t.reg20.flush(&status, false);
    t.reg04.setBit9(1, &status);
    t.reg04.flush(&status, false);
    if (!failed(status)) t.readBack(&status);
  }
  if (!failed(status)) t.strobeCommandBit5(1, &status);
  // The clock bits follow the load flags: 0x140 with neither clock, 0x540 with clock A only, and
  // 0x1540 with both.
  uint32_t command = kArmBits | (p.loadClockA != 0 ? kArmClockA : 0u) | (p.loadClockB != 0 ? kArmClockB : 0u);
  if (!failed(status)) t.writeCommand(command, &status);
  // The handshake decides by the bit, not by the clock: a bit 16 seen on the
  // last read is an armed timer, however late that read came.
  (void)t.waitForArmed(&status);
}

void tQTM3InputTimingControllerPrimitive::start(tStatus2& status) {
  if (!usable(status)) return;
  if (_settings.startOnArm == 0) {
    // A routed start means arm() has not armed the timer yet, so arming it is the whole start. The
    // strobes below serve timers that are already armed, and exactly one of them is sent.
    if (_routes[kRouteStart] != 0) {
      armSequence(status);
      return;
    }
    timer().strobeCommandBit16(1, &status);
  } else if (_settings.separateClockB != 0) {
    timer().strobeCommandBit18(1, &status);
  } else {
    timer().strobeCommandBit0(1, &status);
  }
  if (!failed(status)) timer().readBack(&status);
}

uint32_t tQTM3InputTimingControllerPrimitive::stop(tStatus2& status) {
  if (!usable(status)) return 0;
  timer().strobeCommandBit13(1, &status);
  return failed(status) ? 0 : timer().readBack(&status);
}

void tQTM3InputTimingControllerPrimitive::disarm(tStatus2& status) {
  if (!usable(status)) return;
  const tInputTimingSettingsData& s = _settings;
  // The PLL observer goes first, then the sources are disabled roughly in the reverse of arm's
  // order, with the FIFO interrupt last. Acknowledging follows disabling and is done even for
  // optional sources that were not enabled.
  if (s.followPLL != 0 && _pll != nullptr && _adapter.get() != nullptr)
    _pll->deactivateObserver(_adapter.get(), status);
  if (_b8Flag != 0 && !failed(status)) _translator->disableSource8(status);
  if (!failed(status)) _translator->acknowledgeSource8(status);
  if (_s14Flag != 0) enable(kSource14, false, status);
  acknowledge(kSource14, status);
  if ((_b13ObserverFlag != 0 || _b13CounterFlag != 0) && !failed(status)) _translator->disableSource13(status);
  if (!failed(status)) _translator->acknowledgeSource13(status);
  // Wider than the condition in arm, because on11Second may have enabled source 12 in one-shot use
  // without arm doing so.
  if (_s12ObserverFlag != 0 || _s12CounterFlag != 0 || (_mode1 != 0 && s.endMode != 0))
    enable(kSource12, false, status);
  acknowledge(kSource12, status);
  if (_mode1 != 0) {
    enable(kSource11, false, status);
    enable(kSource7, false, status);
    acknowledge(kSource11, status);
    acknowledge(kSource7, status);
  }
  if (_s9Enabled != 0 && !failed(status)) {
    _s9Enabled = 0;
    enable(kSource9, false, status);
  }
  acknowledge(kSource9, status);
  _fifo->disableInterrupt(status);
}

void tQTM3InputTimingControllerPrimitive::uncommit(tStatus2& status) {
  if (!usable(status)) return;
  // The flags tested here are the ones that clearing an observer resets. Clearing observers before
  // this call would skip the matching removals. It also belongs after disarm, since resetting
  // _mode1 makes disarm pass over sources 11 and 7.
  if (_b8Flag != 0 && !failed(status)) _translator->unregisterSource8Callbacks(status);
  if (_s14Flag != 0) remove(kSource14, status);
  if ((_b13ObserverFlag != 0 || _b13CounterFlag != 0) && !failed(status))
    _translator->unregisterSource13Callbacks(status);
  bool s12Flag = _s12ObserverFlag != 0 || _s12CounterFlag != 0;
  if (s12Flag || _mode1 != 0) {
    if (s12Flag || _settings.endMode != 0) remove(kSource12, status);
    if (_mode1 != 0) {
      remove(kSource11, status);
      remove(kSource7, status);
      if (!failed(status)) _mode1 = 0;
    }
  }
  if (_s9Registered != 0 && !failed(status)) {
    remove(kSource9, status);
    if (!failed(status)) _s9Registered = 0;
  }
  _fifo->unregisterCallbacks(status);
}

// ---------------------------------------------------------------------------
// While a task runs

bool tQTM3InputTimingControllerPrimitive::waitForTrigger(uint32_t timeout, uint64_t& position, tStatus2& status) {
  if (!usable(status)) return false;
  // Only the first successful call after arm waits; later calls go straight to the position. If
  // source 9 has fired, or source 11 has counted, the wait is skipped as well.
  if (_waited.load() == 0) {
    iSync* event = nullptr;
    uint32_t line = 0;
    if (_settings.endMode != 0 && hasSource9Fired() == 0) {
      event = _doneEvent;
      line = kDoneTimeoutLine;
    } else if (_settings.endMode == 0 && countA(kSource11) == 0) {
      event = _triggerEvent;
      line = kTriggerTimeoutLine;
    }
    if (event != nullptr && event->wait(timeout) != 0) {
      // A plain timeout returns false and leaves the status unchanged, so callers must check both.
      // The status becomes an error only if the run was marked as stopped by an error.
      if (_stoppedByError.load() != 0) setStatus(status, kErrInputFIFOOverflow, kSource, line);
      return false;
    }
    _waited.store(1);
  }
  // abort signals both events, so a wait it ends looks successful; this check tells the two apart.
  if (_abort.load() != 0) {
    setStatus(status, kErrInputTimingAborted, kSource, kAbortLine);
    return false;
  }
  timer().status18.refresh(&status);
  if (failed(status)) return false;
  uint64_t low = static_cast<uint32_t>(timer().status18.softValue());
  // The source 7 count supplies the upper 32 bits. A count of 1, a register value of 5 and a
  // secondCount of 100 give 4294967296 + 5 + 100 = 4294967401.
  position = ((uint64_t{countA(kSource7)} << 32) | low) + _settings.secondCount;
  return true;
}

uint32_t tQTM3InputTimingControllerPrimitive::readCounterPair(uint32_t source, tMapRegister& counter, uint32_t& count,
                                                              tStatus2& status) {
  // A count that moved while its register was read belongs to another
  // period than the register: read both again until they agree.
  for (uint32_t attempt = 0; attempt < kPositionAttempts && !failed(status); ++attempt) {
    uint32_t before = countA(source);
    counter.refresh(&status);
    uint32_t value = static_cast<uint32_t>(counter.softValue());
    uint32_t after = countA(source);
    if (before == after) {
      // A failed refresh can also end here with an unusable value, so the caller must check the
      // status before using the result. When the attempts run out, count is left as the caller set
      // it.
      count = after;
      return value;
    }
  }
  if (!failed(status)) setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
  return 0;
}

uint64_t tQTM3InputTimingControllerPrimitive::getPosition(tStatus2& status) {
  if (!usable(status)) return 0;
  uint32_t c9 = 0;
  uint32_t c7 = 0;
  uint32_t r0C = readCounterPair(kSource9, timer().status0C, c9, status);
  uint32_t r18 = readCounterPair(kSource7, timer().status18, c7, status);
  uint32_t c11 = countA(kSource11);
  if (failed(status)) return 0;
  const uint32_t n = _settings.sampleCount;
  const uint32_t s = _settings.secondCount;
  // The complement turns a register counting down from 0xFFFFFFFF into an upward position:
  // 0xFFFFFFFF gives 0 and 0xFFFFFFF5 gives 10.
  if (_settings.countMode != 2) return (uint64_t{c9} << 32) | static_cast<uint32_t>(~r0C);
  if (s == 0) {
    // With n = 1000, a register value of 899 gives 1000 - 899 - 1 = 100. With repeat on and a
    // source 9 count of 2, it becomes 100 + 2000 = 2100. Without repeat, one source 9 interrupt
    // fixes the result at n.
    if (c9 != 0 && _settings.repeatEnable == 0) return n;
    uint64_t position = static_cast<uint32_t>(n - r0C - 1u);
    if (_settings.repeatEnable != 0) position += uint64_t{n} * c9;
    return position;
  }
  // A nonzero source 11 count selects the three-part sum. With n = 1000, s = 200, a first register
  // of 899, no source 9 or 7 interrupts and a second register of 50, the result is 100 + 200 + 50
  // = 350.
  if (c11 != 0) {
    uint64_t first = c9 != 0 ? n : static_cast<uint32_t>(n - r0C - 1u);
    return first + s + ((uint64_t{c7} << 32) | r18);
  }
  return static_cast<uint32_t>(s - r0C - 1u) | (uint64_t{c9} << 32);
}

void tQTM3InputTimingControllerPrimitive::checkStatus(tStatus2& status) {
  if (!usable(status)) return;
  timer().status00.refresh(&status);
  if (failed(status)) return;
  uint32_t word = static_cast<uint32_t>(timer().status00.softValue());
  auto report = [&](int32_t code, uint32_t line) {
    if (code == 0) return;
    // A negative code may replace a warning but not an earlier error, and a positive code is
    // stored only over plain success. Zero from the translator means there is nothing to report.
    if (!failed(status) && (code < 0 || status.isSuccess())) setStatus(status, code, kSource, line);
  };
  // At most one bit is handled per call, in the order 10, 11, 15. A word of 0x8800 has bits 11 and
  // 15 set, and only bit 11 is looked at.
  if (word & (1u << 10)) setStatus(status, kErrInputFIFOOverflow, kSource, kStatusBit10Line);
  else if (word & (1u << 11)) report(errorForStatusBit11(), kStatusBit11Line);
  else if (word & (1u << 15)) report(errorForStatusBit15(), kStatusBit15Line);
}

uint32_t tQTM3InputTimingControllerPrimitive::setClockAReloadCount(uint32_t count, tStatus2& status) {
  if (!usable(status)) return 0;
  // Changes the register only. _program keeps the committed count, so a later armSequence that
  // loads clock A writes the old value again.
  timer().reg10.set(countMinusOne(count), &status);
  timer().reg10.flush(&status, false);
  return failed(status) ? 0 : timer().readBack(&status);
}

void tQTM3InputTimingControllerPrimitive::startTimeout(uint64_t duration, int32_t unit, tStatus2& status) {
  if (failed(status)) return;
  _timeout.reset();
  _timeout.setTimeout(duration, unit, &status);
  _timeout.start(&status);
}

bool tQTM3InputTimingControllerPrimitive::isTimeoutRunning(tStatus2& status) {
  if (failed(status)) return false;
  // False both before startTimeout and after expiry, so a false result alone does not mean that
  // the time ran out.
  return _timeout.isRunning() && !_timeout.hasExpired();
}

void tQTM3InputTimingControllerPrimitive::abort(tStatus2& status) {
  // The flag must be set before the events are signalled, or a woken waiter could miss it and
  // report a position. The incoming status is ignored so that an abort works even after a failure.
  _abort.store(1);
  if (_triggerEvent != nullptr) _triggerEvent->signal();
  if (_doneEvent != nullptr) _doneEvent->signal();
  (void)status;
}

void tQTM3InputTimingControllerPrimitive::setRegister04Bit10(uint32_t value, tStatus2& status) {
  if (!usable(status)) return;
  // Only the lowest bit of the value counts: 3 sets the bit and 2 clears it.
  timer().reg04.setBit10(value & 1, &status);
  timer().reg04.flush(&status, false);
}

uint32_t tQTM3InputTimingControllerPrimitive::setRegister34Fields(uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                                                   tStatus2& status) {
  if (!usable(status)) return 0;
  const tStatusRef ref = tStatusRef::of(status);
  // All four values are translated before the first field changes. The arguments go to fields 4,
  // 9, 7 and 6 in that order, not in ascending order.
  uint32_t fa = translateInTimerLineField(a, ref);
  uint32_t fb = translateInTimerLineField(b, ref);
  uint32_t fc = translateInTimerLineField(c, ref);
  uint32_t fd = translateInTimerLineField(d, ref);
  tInTimer& t = timer();
  t.reg34.setField(4, fa, &status);
  t.reg34.setField(9, fb, &status);
  t.reg34.setField(7, fc, &status);
  t.reg34.setField(6, fd, &status);
  t.reg34.flush(&status, false);
  return failed(status) ? 0 : t.readBack(&status);
}

// ---------------------------------------------------------------------------
// Callbacks (interrupt dispatch)

void tQTM3InputTimingControllerPrimitive::on9First() {
  // Set in the first callback, ahead of the done signal in the second, so a thread woken by that
  // signal already finds the flag set.
  _s9Fired.store(1);
  if (iInputTimingEventSink* observer = _s9Observer.load()) (void)observer->onInterrupt();
}

void tQTM3InputTimingControllerPrimitive::on9Second() {
  if (iInputTimingEventSink* observer = _s9Observer.load()) observer->onEvent();
  if (iSync* event = _s9Signal.load()) event->signal();
}

void tQTM3InputTimingControllerPrimitive::on11Second() {
  if (_reenable.load() != 0) {
    if (tQTM3InterruptNotifier* source12 = _reenableRecord.load()) {
      // The source 12 count is zeroed before the source is enabled, so it covers only events after
      // this trigger.
      source12->resetCounts();
      tStatus2 dropped;
      if (source12->source() != nullptr) source12->source()->setEnabled(true, dropped);
    }
  }
  if (_triggerEvent != nullptr) _triggerEvent->signal();
}

void tQTM3InputTimingControllerPrimitive::on12Second() {
  if (iInputTimingEventSink* observer = _s12Observer.load()) observer->onEvent();
  if (iInputTimingEventCounter* counter = _s12Counter.load()) {
    // arm zeroes the event number, so the first event passes 0 to the counter; the stored number
    // advances only after the call.
    uint64_t events = _s12Events.load();
    counter->onCount(&events, _s12CountArgument);
    _s12Events.store(events + 1);
  }
  if (iSync* event = _s12Signal.load()) event->signal();
  // In one-shot use the source switches itself off after one event, and the next source 11
  // interrupt enables it again. The status is dropped because interrupt dispatch has no caller to
  // report it to.
  if (_oneShot.load() != 0 && _s12Record != nullptr && _s12Record->source() != nullptr) {
    tStatus2 dropped;
    _s12Record->source()->setEnabled(false, dropped);
  }
}

void tQTM3InputTimingControllerPrimitive::on13Second() {
  if (iInputTimingEventSink* observer = _b13Observer.load()) observer->onEvent();
  if (iInputTimingEventCounter* counter = _b13Counter.load()) {
    uint64_t events = _b13Events.load();
    counter->onCount(&events, _b13CountArgument);
    _b13Events.store(events + 1);
  }
}

void tQTM3InputTimingControllerPrimitive::on14Second() {
  if (iInputTimingEventSink* observer = _s14Observer.load()) observer->onEvent();
}

void tQTM3InputTimingControllerPrimitive::on8Second() {
  if (iInputTimingEventSink* observer = _b8Observer.load()) observer->onEvent();
}

}  // namespace nVQTESSP100
