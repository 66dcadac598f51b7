/*
 * Layers the board's converter timing and trigger select on top of the base timing controller: an
 * override that calls its base does so under the same status and passes on what it reports. commit
 * works out register 0x10 in the soft copy, flushes it once and polls until the board is no longer
 * busy. arm writes clock A's counts and starts a short delay, and start sleeps out what is left of
 * it before the base starts the task. uncommit takes back the observer that commit registers for
 * finite tasks.
 */
#include "primitives/beryl/tBerylAITimingControllerPrimitive.h"

#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

namespace nVQTESSP100 {

namespace {
// These helpers run in the constructor's initializer list, before the body can test anything. A
// null bus or a failed status therefore yields a null pointer instead of a dereference, and the
// constructor body turns a null into an error.
tBrdServices* servicesOf(tLintelBerylQTM3Bus* bus, tStatus2& status) {
  return bus != nullptr && !failed(status) ? bus->qtm3().getBrdServices(status) : nullptr;
}
tInTimerRecord* inTimerOf(tLintelBerylQTM3Bus* bus, tStatus2& status) {
  return bus != nullptr && !failed(status) ? bus->qtm3().getAIInTimer(status) : nullptr;
}
tTriggers* triggersOf(tLintelBerylQTM3Bus* bus, tStatus2& status) {
  return bus != nullptr && !failed(status) ? bus->qtm3().getTriggers(status) : nullptr;
}
tBerylSyeoRegMap* blockOf(tLintelBerylQTM3Bus* bus) {
  return bus != nullptr && bus->boardMap() != nullptr ? &bus->boardMap()->berylSyeoRegMap : nullptr;
}

// The trigger select keeps bit 7 and always has bits 3 and 5.
constexpr uint32_t kSelectKept = 0xA8;
constexpr uint32_t kSelectSet = 0x28;
}  // namespace

tBerylAITimingControllerPrimitive::tBerylAITimingControllerPrimitive(tLintelBerylQTM3Bus* bus,
                                                                     iInputBlockTranslator* translator,
                                                                     tQTM3AIInterruptDispatcher* dispatcher,
                                                                     iInputFIFOPrimitive* fifo,
                                                                     nVQQTM3R100::iPLLPrimitive* pll,
                                                                     tStatus2& status)
    : tQTM3InputTimingControllerPrimitive(servicesOf(bus, status), inTimerOf(bus, status), translator, dispatcher,
                                          dispatcher != nullptr ? &dispatcher->inTimer() : nullptr, fifo, pll, status),
      _board(blockOf(bus)),
      _triggers(triggersOf(bus, status)) {
  // An error from the base constructor or from the bus lookups is kept as it is; the
  // missing-object error is set only when nothing failed before.
  if (failed(status)) return;
  if (_board == nullptr || _triggers == nullptr) setStatus(status, kErrMissingObject, kSource, __LINE__);
}

bool tBerylAITimingControllerPrimitive::hasBoard(tStatus2& status) const {
  if (failed(status)) return false;
  if (_board != nullptr && _triggers != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

// The first match wins, so a start with the arm gives 2 even if the last word or an external clock
// 2 is set as well. With startOnArm 0, lastWord 0 and a nonzero clock 2 route the result is 1.
uint32_t tBerylAITimingControllerPrimitive::timingMode(const tInputTimingSettingsData& settings,
                                                       const uint32_t* routes, const tInputTimingProgram& program) {
  if (settings.startOnArm != 0) return 2;
  if (settings.lastWord != 0) return 3;
  if (routes[kRouteClock2] != 0 || program.register04Bits22to26 != 0) return 1;
  return 0;
}

// On false, code is left untouched, so the caller must test the result before using it.
bool tBerylAITimingControllerPrimitive::startSelectCode(uint32_t route, uint32_t& code) {
  if (route >= 11 && route <= 17) {
    code = route + 5;  // 11 -> 16 .. 17 -> 22
    return true;
  }
  if (route == 27) {
    code = 23;
    return true;
  }
  return false;
}

void tBerylAITimingControllerPrimitive::commit(tStatus2& status) {
  if (!usable(status) || !hasBoard(status)) return;
  const tInputTimingSettingsData& s = settings();
  // The observer is registered for finite tasks only, ahead of the base commit; uncommit is what
  // removes it.
  if (s.countMode == kFiniteCountMode) setSource9Observer(&_observer);
  tQTM3InputTimingControllerPrimitive::commit(status);
  if (failed(status)) return;

  const uint32_t* routes = getRouteBlock();
  tBerylSyeoRegMap& b = *_board;
  tStatus2* st = &status;
  // The set calls down to the flush of reg10 change the soft copy only, so the board receives
  // mode, follow and strobe bits together in one write.
  b.reg10.setBits9to10(timingMode(s, routes, program()), st);
  b.reg10.setBit8(1, st);
  b.reg10.setBit25(0, st);

  tTriggers::tArrayCF& select = _triggers->arrayCF[0];
  // A soft copy of 0xD3 keeps only bit 7 (0x80) and becomes 0xA8; 0x53 becomes 0x28.
  select.set((select.softCopy() & kSelectKept) | kSelectSet, st);
  select.flush(st, false);

  const uint32_t follow = s.followPLL != 0 ? 1 : 0;
  if (follow == 1 && s.endMode != 0) {
    b.reg10.setBit25(1, st);
    uint32_t code = 0;
    // Only end mode 1 with a start source that has a code replaces the low seven bits just
    // written: route 11 turns 0xA8 into 0x90, with bit 7 kept. Other end modes leave the default
    // select in place.
    if (s.endMode == 1 && startSelectCode(routes[kRouteStart], code)) {
      select.setBits0to6(code, st);
      select.flush(st, false);
    }
  }
  b.reg10.setBit24(1, st);
  // The follow state changes only with bit 4: asked for when it differs.
  b.statusRegB.refresh(st);
  if (failed(status)) return;
  // Bit 5 of the status word is the follow state the board reports now. If it reads 0 and follow
  // is 1, bits 5 and 4 are set to request the change; if both agree, bit 4 is left alone.
  if (((b.statusRegB.softCopy() >> 5) & 1u) != follow) {
    b.reg10.setBit5(follow, st);
    b.reg10.setBit4(1, st);
  }
  b.reg10.flush(st, false);
  if (failed(status)) return;

  // A failed read answers all ones (busy): the wait then ends on the status.
  tHardwarePollingTimer wait(kBusyLimitSeconds, kTimerSeconds, st);
  wait.waitUntil([&] {
    b.statusRegB.refresh(st);
    return (b.statusRegB.softCopy() & 1u) == 0;
  });
}

void tBerylAITimingControllerPrimitive::arm(tStatus2& status) {
  if (!usable(status) || !hasBoard(status)) return;
  tQTM3InputTimingControllerPrimitive::arm(status);
  if (failed(status)) return;
  // Written after the base arm and before the delay starts, so the settling time counts from the
  // last of these writes.
  _board->reg70.write(settings().clockAFirstCount, &status);
  _board->reg74.write(settings().clockAReloadCount, &status);
  // A delay already under way is not restarted by a second arm.
  if (failed(status) || _armDelay.isRunning()) return;
  _armDelay.reset();
  _armDelay.setTimeout(kArmDelay, kArmDelayUnit, &status);
  _armDelay.start(&status);
}

void tBerylAITimingControllerPrimitive::start(tStatus2& status) {
  if (!usable(status)) return;
  if (_armDelay.isRunning()) {
    tStatus2 dropped;  // a wait that could not run has nothing left to wait for
    (void)_armDelay.waitSleeping(&dropped);
  }
  // Resetting here, whether or not a wait took place, leaves the timer idle for the next arm,
  // which starts a delay only if none is running.
  _armDelay.reset();
  tQTM3InputTimingControllerPrimitive::start(status);
}

void tBerylAITimingControllerPrimitive::uncommit(tStatus2& status) {
  // Runs without looking at the status, so the observer is detached even when an earlier step
  // failed.
  clearSource9Observer();
  tQTM3InputTimingControllerPrimitive::uncommit(status);
}

void tBerylAITimingControllerPrimitive::checkStatus(tStatus2& status) {
  if (!usable(status)) return;
  timer().status00.refresh(&status);
  if (failed(status)) return;
  const uint32_t word = static_cast<uint32_t>(timer().status00.softValue());
  if ((word & (1u << 11)) == 0) return;
  const int32_t code = errorForStatusBit11();
  // A negative code is an error and is set even over a warning. A positive code is a warning and
  // is set only while the status is still a plain success, so an earlier warning survives.
  if (code != 0 && (code < 0 || status.isSuccess())) setStatus(status, code, kSource, kStatusBit11Line);
}

}  // namespace nVQTESSP100
