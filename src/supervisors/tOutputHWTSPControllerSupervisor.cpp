/*
 * Runs a hardware-timed single-point output primitive for a task: it reserves and configures the
 * primitive, hands it out as the output stream and checks its status on request. The stream source
 * is looked up at bind, announced during reservation and withdrawn on release, and its action also
 * serves as the primitive's is-done observer. Reservation and release sit between tracker steps,
 * and a failed reservation undoes only its own work. Separate control codes map and unmap the
 * status-push area.
 */
#include "supervisors/tOutputHWTSPControllerSupervisor.h"

#include "supervisors/enableCodes.h"
#include "supervisors/tParameterBlockValidateHelper.h"

namespace nVQTESSL100 {

namespace {
using T = tSupervisorStateTracker;
using nVQTESSP100::tQTM3OutputHWTSPControllerPrimitive;

}  // namespace

void tStreamSource::bind(iRuntimeFacade* facade, const char* source, tStatus2& status) {
  if (failed(status)) return;
  tObject* service =
      facade == nullptr ? nullptr : facade->getService(classTokenOf<iSoftwareActionStreamWritable>(), status);
  if (failed(status)) return;
  _actions = objectCast<iSoftwareActionStreamWritable>(service);
  if (_actions == nullptr) setStatus(status, kErrWrongClass, source, __LINE__);
}

void tStreamSource::announce(tStatus2& status) {
  // A repeated announce does nothing, so the source is not registered twice.
  if (failed(status) || _announced) return;
  if (_actions == nullptr) {
    setStatus(status, kErrMissingObject, "tStreamSource", __LINE__);
    return;
  }
  _actions->registerSource(kKind, status);
  // Set only on success, so withdraw does not unregister a source whose registration failed.
  _announced = !failed(status);
}

void tStreamSource::withdraw(tStatus2& status) {
  if (!_announced) return;
  // Cleared before the unregister call, so a failure there is not retried by a later withdraw.
  _announced = false;
  // The caller's status may already hold an error, as in a failed reservation; a separate status
  // lets the unregister call start without it.
  tScratchStatus scratch(status);
  _actions->unregisterSource(kKind, scratch);
}

void tOutputHWTSPControllerSupervisor::prepareEnableFlags(tStatus2& status) {
  enableCodes(_tracker, T::kEnable1 | T::kEnable2 | T::kEnable3 | T::kEnable4, status);
}

void tOutputHWTSPControllerSupervisor::applySettings(tQTM3OutputHWTSPControllerPrimitive& primitive,
                                                     tStatus2& status) {
  if (failed(status)) return;
  if (_settings.record.failed()) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  primitive.setSettings(_settings.record, status);
}

void tOutputHWTSPControllerSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReserveResource, status);
  // These two snapshots let the failure path tell earlier state from its own: a source announced
  // before this call stays announced if the call fails.
  const bool heldBefore = getPrimitive() != nullptr;
  const bool announcedBefore = _reserver.source.announced();
  _reserver.reserve(status);
  tQTM3OutputHWTSPControllerPrimitive* primitive = getPrimitive();
  if (!failed(status) && primitive != nullptr) applySettings(*primitive, status);
  // No status test is needed here, because announce returns at once on a failed status.
  if (_settings.noStatusChecks == 0) _reserver.source.announce(status);
  // The observer is set even when noStatusChecks keeps the source unannounced, since the action
  // comes from bind.
  if (!failed(status) && primitive != nullptr) primitive->setIsDoneObserver(_reserver.source.actions());
  if (failed(status)) {
    // Exactly what this call did is undone.
    if (!announcedBefore) _reserver.source.withdraw(status);
    if (!heldBefore) {
      tScratchStatus scratch(status);
      _reserver.release(scratch);
    }
  }
  _tracker.postStep(T::kReserveResource, status);
}

void tOutputHWTSPControllerSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReleaseResource, status);
  // The source and the observer go before the primitive is released, so a released primitive no
  // longer holds this task's action.
  _reserver.source.withdraw(status);
  if (tQTM3OutputHWTSPControllerPrimitive* primitive = getPrimitive()) primitive->setIsDoneObserver(nullptr);
  {
    tScratchStatus scratch(status);
    _reserver.release(scratch);
  }
  _tracker.postStep(T::kReleaseResource, status);
}

void tOutputHWTSPControllerSupervisor::requestCancel(tStatus2& status) {
  if (failed(status)) return;
  if (tQTM3OutputHWTSPControllerPrimitive* primitive = getPrimitive()) primitive->requestCancel();
}

iOutputStream* tOutputHWTSPControllerSupervisor::getOutputStream(tStatus2& status) {
  return failed(status) ? nullptr : getPrimitive();
}

// With checks enabled, a primitive must be reserved; checkWritable tests for one before calling.
void tOutputHWTSPControllerSupervisor::checkStatus(tStatus2& status) {
  if (failed(status) || _settings.noStatusChecks != 0) return;
  getPrimitive()->checkStatus(status);
}

void tOutputHWTSPControllerSupervisor::checkWritable(tStatus2& status) {
  if (failed(status) || getPrimitive() == nullptr) return;
  checkStatus(status);
}

// Returns true for a code handled here, even when it failed, with the error in status; false means
// the code is not one of these. A primitive must be reserved.
bool tOutputHWTSPControllerSupervisor::controlOwnCode(uint32_t code, iControlParameterBlock* in,
                                                      iControlParameterBlock* out, tStatus2& status) {
  using tCheck = tParameterBlockValidateHelper;
  tQTM3OutputHWTSPControllerPrimitive& primitive = *getPrimitive();
  switch (code) {
    case kMapStatusPush: {
      // Checked before mapping, so a missing result block does not leave a mapping whose address
      // nobody received.
      tCheck::checkBlock(out, status);
      if (failed(status)) return true;
      tLintelOutputHWTSPController* bridge = primitive.bridgeController();
      if (bridge == nullptr) {
        setStatus(status, kErrMissingObject, kSource, __LINE__);
        return true;
      }
      tStatusPushView view;
      if (!mapStatusPush(_statusPush, bridge->statusPushMemory(), bridge->slot(), {kSource, kMappingInTheWayLine},
                         view, status))
        return true;
      // One scratch code collects the outcome of all three writes, and checkReads then carries it
      // into status.
      int32_t scratch = 0;
      out->setU64(view.address, scratch);
      out->setU32(view.areaBytes, scratch);
      out->setU32(view.slotOffset, scratch);
      tCheck::checkReads(scratch, status);
      return true;
    }
    case kUnmapStatusPush:
      unmapStatusPush(_statusPush, status);
      return true;
    case kCheckStatus:
      checkStatus(status);
      return true;
    case kSetTimeoutAndCheck: {
      tCheck::checkBlock(in, status);
      if (failed(status)) return true;
      tParameterBlockReads reads(*in);
      const uint32_t timeout = reads.u32();
      // A block too short for the timeout leaves the timeout as it was.
      reads.check(status);
      if (failed(status)) return true;
      // The new timeout is kept even when noStatusChecks makes the following check do nothing.
      primitive.setTimeout(timeout);
      checkStatus(status);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace nVQTESSL100
