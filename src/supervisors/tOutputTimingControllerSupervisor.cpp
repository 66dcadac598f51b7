/*
 * Supervises an output timing controller and relays its sample counts and arm changes to a
 * scheduler action. Linking finds that action through the id in the settings record, and
 * reservation registers the sample-count observer with the controller. The generic codes then
 * drive the running flag and the arm notices, while the supervisor's own codes change the update
 * interval, report the sample count or start the FIFO. Unlinking drops the action, and release
 * removes the observer before the controller goes.
 */
#include "supervisors/tOutputTimingControllerSupervisor.h"

#include "supervisors/enableCodes.h"
#include "supervisors/schedulerActionLink.h"
#include "supervisors/tParameterBlockValidateHelper.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tOutputTimingControllerSupervisor";
using T = tSupervisorStateTracker;
using nVQTESSP100::iOutputTimingController;
}  // namespace

// The action receives the low 32 bits of the count, so 4294967301 arrives as 5. Counts that come
// while no action is linked are dropped.
void tOutputTimingControllerSupervisor::tActionCounter::onSampleCount(const uint64_t& count, tStatus2*) {
  if (action != nullptr) action->notify(static_cast<uint32_t>(count));
}

void tOutputTimingControllerSupervisor::prepareEnableFlags(tStatus2& status) {
  enableCodes(_tracker, T::kEnable1 | T::kEnable4100 | T::kEnable2 | T::kEnable3 | T::kEnable4101 | T::kEnable4, status);
}

void tOutputTimingControllerSupervisor::applySettings(iOutputTimingController& controller, tStatus2& status) {
  if (failed(status)) return;
  // A record that reports failure is not passed to the controller.
  if (_settings.record.failed()) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  controller.setSettings(_settings.record, status);
}

void tOutputTimingControllerSupervisor::link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLink, status);
  // The error goes into status instead of causing a return, so postStep still closes the step that
  // preStep opened.
  if (_settings.record.failed()) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  _action = linkSchedulerAction(supervisors, _settings.record.schedulerSupervisorID, kSource, status);
  // The counter holds its own copy of the pointer, so both must be set and cleared together, as
  // unlink does.
  _counter.action = _action;
  _tracker.postStep(T::kLink, status);
}

void tOutputTimingControllerSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  tFrame::reserveResource(status);
  iOutputTimingController* controller = getPrimitive();
  if (failed(status) || controller == nullptr) return;
  // The observer needs the controller, so it is set only after the frame's reservation has
  // succeeded.
  controller->setSampleCountObserver(observer(), status);
  if (failed(status)) {
    // The release gets its own status, so its outcome cannot replace the observer error the caller
    // is to see.
    tStatus2 dropped;
    _reserver.release(dropped);
    return;
  }
  // A new reservation counts as not started, so count gives 0 until the start code has succeeded.
  _running = 0;
}

void tOutputTimingControllerSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  // Only a controller that is there can forget its observer.
  if (iOutputTimingController* controller = getPrimitive()) {
    // The observer is removed while the controller is still held, so the controller does not keep
    // a pointer into this supervisor after release.
    tScratchStatus scratch(status);
    controller->setSampleCountObserver(nullptr, scratch);
  }
  tFrame::releaseResource(status);
}

void tOutputTimingControllerSupervisor::unlink(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlink, status);
  _action = nullptr;
  _counter.action = nullptr;
  _tracker.postStep(T::kUnlink, status);
}

// Runs while the generic step can still be undone: a refusal here undoes
// the commit.
void tOutputTimingControllerSupervisor::afterGenericCode(uint32_t code, iOutputTimingController&,
                                                         tStatus2& status) {
  if (failed(status)) return;
  switch (code) {
    case T::kCommit:
      if (_settings.refuseCommit != 0) setStatus(status, kErrOutputTimingCommitRefused, kSource, kRefuseCommitLine);
      break;
    case T::kStart:
      // Stop does not reset this flag, so the sample count can still be read after a stop, until
      // the next reservation.
      _running = 1;
      break;
    // The early return on a failed status means the action hears of an arm or disarm only when the
    // generic step has not failed.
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

// Zero can mean not started, nothing generated or a failed read; only the last leaves an error in
// status.
uint64_t tOutputTimingControllerSupervisor::count(tStatus2& status) {
  if (_running == 0) return 0;
  const uint64_t generated = getPrimitive()->getGeneratedSampleCount(status);
  return failed(status) ? 0 : generated;
}

// Needs a reserved controller, which is dereferenced before the code is looked at.
bool tOutputTimingControllerSupervisor::controlOwnCode(uint32_t code, iControlParameterBlock* in,
                                                       iControlParameterBlock* out, tStatus2& status) {
  using tCheck = tParameterBlockValidateHelper;
  iOutputTimingController& controller = *getPrimitive();
  switch (code) {
    case kSetUpdateInterval: {
      tCheck::checkBlock(in, status);
      tCheck::checkBlock(out, status);
      if (failed(status)) return true;
      tParameterBlockReads reads(*in);
      const uint32_t interval = reads.u32();
      reads.check(status);
      if (failed(status)) return true;
      // The interval changes only in the started state and when it is not fixed. Otherwise the
      // reply is 0 without an error: with fixedUpdateInterval at 1, the controller is not called.
      const bool change = _settings.fixedUpdateInterval == 0 && _tracker.getState() == T::kStateStarted;
      if (change) controller.setUpdateInterval(interval, status);
      int32_t scratch = 0;
      // The reply is written even when the controller refused the interval, so the caller gets 0
      // along with the error.
      out->setU32(change && !failed(status) ? 1 : 0, scratch);
      tCheck::checkReads(scratch, status);
      return true;
    }
    case kStatusAndCount:
    case kSampleCount: {
      tCheck::checkBlock(out, status);
      if (failed(status)) return true;
      const uint64_t generated = count(status);
      int32_t scratch = 0;
      out->setU64(generated, scratch);
      // Written after the count, so it includes an error from reading the count. The signed code
      // keeps its bits: -1 goes out as 0xFFFFFFFF.
      if (code == kStatusAndCount) out->setU32(static_cast<uint32_t>(status.getCode()), scratch);
      tCheck::checkReads(scratch, status);
      return true;
    }
    case kStartFIFO:
      // A controller may have no FIFO, in which case the code is refused.
      if (nVQTESSP100::iOutputFIFOPrimitive* fifo = controller.getFIFO()) {
        fifo->start(status);
      } else {
        setStatus(status, kErrNotAllowed, kSource, kNoFIFOLine);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace nVQTESSL100
