/*
 * Drives one input timing controller for a task, from linking through reservation and control
 * codes to release. link finds the optional scheduler action, and reserveResource then registers a
 * counter with the controller that passes its events on to that action. The order matters:
 * counter() yields null while _action is null, so a reservation made before link would register
 * nothing. On the way down, releaseResource takes the counter out of the controller before unlink
 * drops the action. _positionEnabled spans the calls too: reservation clears it, the start code
 * sets it and position queries test it.
 */
#include "supervisors/tInputTimingControllerSupervisor.h"

#include "supervisors/schedulerActionLink.h"
#include "supervisors/tParameterBlockValidateHelper.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tInputTimingControllerSupervisor";
using T = tSupervisorStateTracker;
using nVQTESSP100::iInputTimingControllerPrimitive;
}  // namespace

// Only the low 32 bits of the count reach the action, so 0x100000005 is notified as 5; a null
// count is notified as 0.
void tInputTimingControllerSupervisor::tActionCounter::onCount(uint64_t* count, uint32_t) {
  if (action != nullptr) action->notify(count == nullptr ? 0 : static_cast<uint32_t>(*count));
}

// Flag 2 is also written by setEnableFlags from the record, so the later of the two calls decides
// it.
void tInputTimingControllerSupervisor::prepareEnableFlags(tStatus2& status) {
  _tracker.setEnabled1(true, status);
  _tracker.setEnabled4100(true, status);
  _tracker.setEnabled2(true, status);
  _tracker.setEnabled3(true, status);
  _tracker.setEnabled4101(true, status);
  _tracker.setEnabled4(true, status);
}

void tInputTimingControllerSupervisor::setEnableFlags(tStatus2& status) {
  // With startOnArm at 0 the task needs its own start and code 2 is enabled; any other value
  // disables it.
  _tracker.setEnabled2(_settings.record.startOnArm == 0, status);
}

void tInputTimingControllerSupervisor::applySettings(iInputTimingControllerPrimitive& controller, tStatus2& status) {
  if (failed(status)) return;
  controller.setSettings(_settings.record);
}

void tInputTimingControllerSupervisor::link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLink, status);
  _action = linkSchedulerAction(supervisors, _settings.record.schedulerActionId, kSource, status);
  // The counter keeps its own copy because onCount has no access to the supervisor. Both pointers
  // must change together: counter() tests _action, onCount tests this copy.
  _counter.action = _action;
  _tracker.postStep(T::kLink, status);
}

void tInputTimingControllerSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  const tInputTimingSettingsData& record = _settings.record;
  // Checked before the frame reserves, so a refusal leaves nothing to undo. Target 2 with variant
  // 2 is refused, while target 1 passes with any variant because it does not use one.
  if (record.scheduleTarget == 2 && record.scheduleTargetVariant > 1) {
    setStatus(status, kErrNotAllowed, kSource, kBadVariantLine);
    return;
  }
  tFrame::reserveResource(status);
  iInputTimingControllerPrimitive* controller = getPrimitive();
  if (failed(status) || controller == nullptr) return;
  // Target 1 counts source 12 with the argument from the settings. Target 2 counts block source 13
  // for variant 0, and source 12 with argument 0 for variant 1. Other targets register no counter.
  if (record.scheduleTarget == 1) {
    controller->setSource12Counter(counter(), _settings.block.countArgument);
  } else if (record.scheduleTarget == 2) {
    if (record.scheduleTargetVariant == 0) {
      controller->setBlockSource13Counter(counter());
    } else {
      controller->setSource12Counter(counter(), 0);
    }
  }
  _positionEnabled = 0;
}

void tInputTimingControllerSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  // Both counters are cleared without asking which one was set. This has to precede the frame's
  // release, since the controller can no longer be reached afterwards and would keep a pointer to
  // a member of this supervisor.
  if (iInputTimingControllerPrimitive* controller = getPrimitive()) {
    controller->setSource12Counter(nullptr, 0);
    controller->setBlockSource13Counter(nullptr);
  }
  tFrame::releaseResource(status);
}

void tInputTimingControllerSupervisor::unlink(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlink, status);
  _action = nullptr;
  _counter.action = nullptr;
  _tracker.postStep(T::kUnlink, status);
}

void tInputTimingControllerSupervisor::requestCancel(tStatus2& status) {
  if (failed(status)) return;
  // Without a reservation there is no wait to end, and status stays as it was.
  if (iInputTimingControllerPrimitive* controller = getPrimitive()) controller->abort(status);
}

// Runs while the generic step can still be undone: a refusal here undoes
// the commit.
void tInputTimingControllerSupervisor::afterGenericCode(uint32_t code, iInputTimingControllerPrimitive&,
                                                        tStatus2& status) {
  if (failed(status)) return;
  switch (code) {
    case T::kCommit:
      if (_settings.block.refuseCommit != 0) setStatus(status, kErrInputTimingCommitRefused, kSource, kRefuseCommitLine);
      break;
    case T::kStart:
      // Neither stop nor disarm lowers this flag, so the position can still be read after a stop,
      // until the next reservation clears it.
      _positionEnabled = 1;
      break;
    case T::kArm:
      if (_action != nullptr) _action->notifyArmed();
      break;
    case T::kDisarm:
      if (_action != nullptr) _action->notifyDisarmed();
      break;
    default:
      break;
  }
}

tInputTimingControllerSupervisor::tRefusalSite tInputTimingControllerSupervisor::unsupportedCodeSite() const {
  return {kSource, kUnsupportedCodeLine};
}

// Returns true for a code handled here even if it failed, with the error in status; false means
// the code is not one of these. Expects a reserved controller.
bool tInputTimingControllerSupervisor::controlOwnCode(uint32_t code, iControlParameterBlock* in,
                                                      iControlParameterBlock* out, tStatus2& status) {
  using tCheck = tParameterBlockValidateHelper;
  iInputTimingControllerPrimitive& controller = *getPrimitive();
  switch (code) {
    case kPosition: {
      tCheck::checkBlock(out, status);
      if (failed(status)) return true;
      // Before the first start the answer is 0 and the controller is not asked.
      const uint64_t position = _positionEnabled != 0 ? controller.getPosition(status) : 0;
      if (failed(status)) return true;
      int32_t scratch = 0;
      out->setU64(position, scratch);
      tCheck::checkReads(scratch, status);
      return true;
    }
    case kWaitForTrigger: {
      tCheck::checkBlock(in, status);
      tCheck::checkBlock(out, status);
      if (failed(status)) return true;
      tParameterBlockReads reads(*in);
      const int32_t timeout = reads.i32();
      reads.check(status);
      if (failed(status)) return true;
      uint64_t position = 0;
      // The signed timeout is passed on bit for bit, so -1 becomes 0xFFFFFFFF.
      const bool triggered = controller.waitForTrigger(static_cast<uint32_t>(timeout), position, status);
      int32_t scratch = 0;
      // The first word is 0 when the trigger came and 1 when it did not; the position follows in
      // either case.
      out->setU32(triggered ? 0 : 1, scratch);
      out->setU64(position, scratch);
      tCheck::checkReads(scratch, status);
      return true;
    }
    case kClearFIFO:
      if (nVQTESSP100::iInputFIFOPrimitive* fifo = controller.getFIFO()) {
        fifo->clear(status);
      } else {
        setStatus(status, kErrNotAllowed, kSource, kNoFIFOLine);
      }
      return true;
    case kChangeClockRate: {
      tCheck::checkBlock(in, status);
      tCheck::checkBlock(out, status);
      if (failed(status)) return true;
      tParameterBlockReads reads(*in);
      const uint32_t count = reads.u32();
      reads.check(status);
      if (failed(status)) return true;
      // A count of 0 has no N - 1 to load; it is answered as refused.
      const bool change =
          count != 0 && _settings.block.lockRate == 0 && _tracker.getState() == T::kStateStarted;
      if (change) controller.setClockAReloadCount(count, status);
      int32_t scratch = 0;
      // A refused change is an answer, not an error: with lockRate at 1 or the task not started,
      // the caller reads 0 and status stays good. 1 means the new count was loaded.
      out->setU32(change && !failed(status) ? 1 : 0, scratch);
      tCheck::checkReads(scratch, status);
      return true;
    }
    case kRearm: {
      nVQTESSP100::iInputFIFOPrimitive* fifo = controller.getFIFO();
      // Tested first, so that a refusal leaves the running acquisition untouched.
      if (fifo == nullptr) {
        setStatus(status, kErrNotAllowed, kSource, kRearmNoFIFOLine);
        return true;
      }
      // The FIFO is cleared after the disarm and before the arm, so samples of the old run do not
      // mix with the new one. These calls go straight to the controller: the tracker's state does
      // not change and the action gets no arm or disarm notification.
      controller.stop(status);
      controller.disarm(status);
      fifo->clear(status);
      controller.arm(status);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace nVQTESSL100
