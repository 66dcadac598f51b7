/*
 * Runs a hardware-timed single-point input task from reservation to release. reserveResource
 * configures the primitive, then gives its bus controller a DMA channel and a host ring, and
 * undoes its own steps if one fails. Control codes check for overruns or map the status-push area
 * and the ring into the calling process. Those mappings depend on the controller and on the ring
 * buffer, so their lifetime is tied to the reservation state.
 */
#include "supervisors/tInputHWTSPControllerSupervisor.h"

#include "supervisors/enableCodes.h"
#include "supervisors/tParameterBlockValidateHelper.h"

namespace nVQTESSL100 {

namespace {
using T = tSupervisorStateTracker;
using nVQTESSP100::tQTM3InputHWTSPControllerPrimitive;
}  // namespace

void tInputHWTSPControllerSupervisor::prepareEnableFlags(tStatus2& status) {
  enableCodes(_tracker, T::kEnable1 | T::kEnable2 | T::kEnable3 | T::kEnable4, status);
}

void tInputHWTSPControllerSupervisor::applySettings(tQTM3InputHWTSPControllerPrimitive& primitive,
                                                    tStatus2& status) {
  primitive.configure(_settings.record, status);
}

// Callers may use the pointer only while the status is good: a missing primitive or controller
// gives null together with kErrMissingObject.
tLintelInputHWTSPController* tInputHWTSPControllerSupervisor::bus(tStatus2& status) const {
  if (failed(status)) return nullptr;
  tLintelInputHWTSPController* controller = getPrimitive() == nullptr ? nullptr : getPrimitive()->busController();
  if (controller == nullptr) setStatus(status, kErrMissingObject, kSource, __LINE__);
  return controller;
}

// The controller lets go of the ring before the memory is released, so it is never left attached
// to a buffer given back here. The three flags say which steps were taken, and the primitive is
// looked up without an error because this also runs on failure paths.
void tInputHWTSPControllerSupervisor::detachRing(bool channel, bool allocated, bool attached, tStatus2& status) {
  tQTM3InputHWTSPControllerPrimitive* primitive = getPrimitive();
  tLintelInputHWTSPController* controller = primitive == nullptr ? nullptr : primitive->busController();
  if (attached && controller != nullptr) controller->detachHostBuffer();
  if (allocated) _hostBuffer.release();
  if (channel && primitive != nullptr) {
    tScratchStatus scratch(status);
    primitive->unbindStream(scratch);
  }
}

void tInputHWTSPControllerSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReserveResource, status);
  // Both states are noted before anything changes, so a failed repeat call does not withdraw or
  // release what an earlier call had set up.
  const bool heldBefore = getPrimitive() != nullptr;
  const bool announcedBefore = _reserver.source.announced();
  _reserver.reserve(status);
  // The record is applied before the ring is allocated, since the ring's size is asked of the
  // configured controller.
  if (!failed(status)) applySettings(*getPrimitive(), status);
  tLintelInputHWTSPController* controller = bus(status);
  bool channel = false, allocated = false, attached = false;
  if (!failed(status)) {
    controller->attachDMAChannel(status);
    // Set only on success, so the undo below does not unbind a channel that was refused.
    channel = !failed(status);
  }
  if (!failed(status)) {
    _hostBuffer.allocate(controller->ringBytes(), tStatusRef::of(status));
    allocated = !failed(status);
  }
  if (!failed(status)) {
    // A failed attach may have got half way: it is detached all the same.
    attached = true;
    controller->attachHostBuffer(_hostBuffer, status);
  }
  if (_settings.noStatusChecks == 0) _reserver.source.announce(status);
  // This comes last and takes no status, so nothing after it can fail and the undo below has no
  // target to clear.
  if (!failed(status)) getPrimitive()->setStreamDoneTarget(_reserver.source.actions());
  if (failed(status)) {
    // Exactly what this call did is undone, newest first.
    if (!announcedBefore) _reserver.source.withdraw(status);
    detachRing(channel, allocated, attached, status);
    if (!heldBefore) {
      // The release gets a status of its own, so the error that caused the undo stays the one the
      // caller sees.
      tScratchStatus scratch(status);
      _reserver.release(scratch);
    }
  }
  _tracker.postStep(T::kReserveResource, status);
}

// The user handles keep their own reference: a mapping made with 'inpv'
// outlives the reservation until 'inpw' or the supervisor's end.
void tInputHWTSPControllerSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReleaseResource, status);
  _reserver.source.withdraw(status);
  if (tQTM3InputHWTSPControllerPrimitive* primitive = getPrimitive()) {
    // The target is cleared before the ring is taken apart, so the primitive no longer points at
    // the stream source's actions.
    primitive->setStreamDoneTarget(nullptr);
    detachRing(true, true, primitive->busController() != nullptr, status);
  }
  {
    tScratchStatus scratch(status);
    _reserver.release(scratch);
  }
  _tracker.postStep(T::kReleaseResource, status);
}

void tInputHWTSPControllerSupervisor::requestCancel(tStatus2& status) {
  if (failed(status)) return;
  if (tQTM3InputHWTSPControllerPrimitive* primitive = getPrimitive()) primitive->abort(status);
}

iInputStream* tInputHWTSPControllerSupervisor::getInputStream(tStatus2& status) {
  return failed(status) ? nullptr : getPrimitive();
}

void tInputHWTSPControllerSupervisor::checkOverrun(tStatus2& status) {
  if (failed(status) || _settings.noStatusChecks != 0) return;
  if (tLintelInputHWTSPController* controller = bus(status)) controller->checkOverrun(status);
}

void tInputHWTSPControllerSupervisor::checkReadable(tStatus2& status) {
  // A missing primitive is no error here, whereas checkOverrun by itself would report
  // kErrMissingObject through bus.
  if (failed(status) || getPrimitive() == nullptr) return;
  checkOverrun(status);
}

void tInputHWTSPControllerSupervisor::map(iControlParameterBlock* out, tStatus2& status) {
  using tCheck = tParameterBlockValidateHelper;
  tCheck::checkBlock(out, status);
  tLintelInputHWTSPController* controller = bus(status);
  if (failed(status)) return;
  // Both mappings are one process's: neither changes while another's is in
  // the way.
  if (mappedByAnotherProcess(_statusPush) || mappedByAnotherProcess(_hostHandle)) {
    setStatus(status, kErrNotAllowed, kSource, kMappingInTheWayLine);
    return;
  }
  const tMappingRefusal refusal{kSource, kMappingInTheWayLine};
  // An earlier mapping by this process is removed first, so a repeated map request starts afresh
  // instead of stacking a second one.
  if (!unmapOwnMapping(_hostHandle, refusal, status)) return;
  tStatusPushView view;
  if (!mapStatusPush(_statusPush, controller->statusPushMemory(), controller->slot(), refusal, view, status)) return;
  _hostHandle.assign(_hostBuffer, status);
  void* ring = _hostHandle.map(status);
  if (failed(status)) return;
  // The five values are written in a fixed order the caller has to follow: status-push address,
  // area size, slot offset, ring address, ring size. Their result gathers in a plain integer,
  // which checkReads then takes along with the real status.
  int32_t scratch = 0;
  out->setU64(view.address, scratch);
  out->setU32(view.areaBytes, scratch);
  out->setU32(view.slotOffset, scratch);
  out->setU64(reinterpret_cast<uintptr_t>(ring), scratch);
  out->setU32(static_cast<uint32_t>(_hostBuffer.getSize()), scratch);
  tCheck::checkReads(scratch, status);
}

void tInputHWTSPControllerSupervisor::unmap(tStatus2& status) {
  bool gone = false;
  {
    tScratchStatus scratch(status);
    gone = _hostHandle.unmap(scratch);
  }
  // Below the reserved state no controller uses the ring, so its pages can go once the user
  // mapping is gone. While reserved, the buffer must stay, because the controller is still
  // attached to it.
  if (gone && _tracker.getState() < T::kStateReserved) _hostBuffer.release();
  unmapStatusPush(_statusPush, status);
}

bool tInputHWTSPControllerSupervisor::controlOwnCode(uint32_t code, iControlParameterBlock* in,
                                                     iControlParameterBlock* out, tStatus2& status) {
  using tCheck = tParameterBlockValidateHelper;
  switch (code) {
    case kCheckOverrun:
      checkOverrun(status);
      return true;
    case kMap:
      map(out, status);
      return true;
    case kUnmap:
      unmap(status);
      return true;
    case kSetTimeoutAndCheck: {
      tCheck::checkBlock(in, status);
      tLintelInputHWTSPController* controller = bus(status);
      if (failed(status)) return true;
      tParameterBlockReads reads(*in);
      const uint32_t timeout = reads.u32();
      // A block too short for the timeout leaves the timeout as it was.
      reads.check(status);
      if (failed(status)) return true;
      // The new timeout is set first, so the check that follows already runs under it.
      controller->setOverrunTimeout(timeout);
      checkOverrun(status);
      return true;
    }
    default:
      // False means the code is not one of this class's own; the cases above return true even on
      // failure and report through the status.
      return false;
  }
}

}  // namespace nVQTESSL100
