/*
 * Drives a supervisor through linking, control codes and cancelling, with a state tracker told
 * before and after each step. The link methods pass the work to the linkers. Control codes are
 * filtered first, then go either to the derived class's own handler or to the generic path, where
 * the tracker must have the code enabled. Cancelling reads the tracker's state and sends the
 * generic codes that unwind it through the same control path.
 */
#include "supervisors/tSupervisorFrame.h"

#include "framework/frameworkStatus.h"
#include "stream/streams.h"
#include "supervisors/iBulkTransferSupervisor.h"

namespace nVQTESSL100 {

// The framework's codes that supervisors and reservers compare against or
// pass on are the module's named codes.
static_assert(nVQWEG100::kFrameworkResourceBusy == kErrResourceBusy);
static_assert(nVQWEG100::kFrameworkNoSuchResource == kErrNoSuchResource);
static_assert(nVQWEG100::kFrameworkResourceAlreadyAdded == kErrResourceAlreadyAdded);
static_assert(nVQWEG100::kFrameworkNotReserved == kErrResourceNotReserved);
static_assert(nVQWEG100::kFrameworkNotRunning == kErrFrameworkNotRunning);
static_assert(nVQWEG100::kFrameworkBlockTooShort == kWarnParameterBlockShort);
static_assert(nVQWEG100::kFrameworkWrongClass == kErrWrongClass);
static_assert(nVQWEG100::kFrameworkOutOfMemory == kErrOutOfMemory);
static_assert(nVQWEG100::kFrameworkMissingObject == kErrMissingObject);
static_assert(nVQWEG100::kFrameworkValueTooLarge == kErrValueTooLarge);

namespace {
using T = tSupervisorStateTracker;
}  // namespace

template <class tInterface>
void tSupervisorCoreOf<tInterface>::link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLink, status);
  _linkers.linkAll(supervisors, status);
  // Runs even when linking failed, with the failure still in the status, so the tracker is told of
  // the outcome as well as the attempt.
  _tracker.postStep(T::kLink, status);
}

template <class tInterface>
void tSupervisorCoreOf<tInterface>::linkResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLinkResource, status);
  _linkers.linkResourceAll(status);
  _tracker.postStep(T::kLinkResource, status);
}

template <class tInterface>
void tSupervisorCoreOf<tInterface>::unlinkResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlinkResource, status);
  _linkers.unlinkResourceAll(status);
  _tracker.postStep(T::kUnlinkResource, status);
}

template <class tInterface>
void tSupervisorCoreOf<tInterface>::unlink(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlink, status);
  _linkers.unlinkAll(status);
  _tracker.postStep(T::kUnlink, status);
}

template <class tInterface>
bool tSupervisorCoreOf<tInterface>::controlOwnCode(uint32_t, iControlParameterBlock*, iControlParameterBlock*,
                                                   tStatus2&) {
  // False means the code was not recognised, and control turns that into kErrUnsupported. An
  // override returns true for a code it handled, even if handling it failed.
  return false;
}

template <class tInterface>
bool tSupervisorCoreOf<tInterface>::refuseBeforePrimitive(uint32_t, tStatus2&) {
  return false;
}

template <class tInterface>
void tSupervisorCoreOf<tInterface>::refuseUnsupported(uint32_t frameLine, tStatus2& status) const {
  // A derived class can supply its own source and line for the error; otherwise the line passed in
  // identifies which check in control refused.
  const tRefusalSite site = unsupportedCodeSite();
  if (site.source != nullptr) setStatus(status, kErrUnsupported, site.source, site.line);
  else setStatus(status, kErrUnsupported, kSupervisorFrameSource, frameLine);
}

template <class tInterface>
void tSupervisorCoreOf<tInterface>::control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                                            tStatus2& status) {
  if (failed(status)) return;
  // Comes before the primitive check so that a derived class can refuse a code even when no
  // primitive is held. True ends the call with whatever status the hook left.
  if (refuseBeforePrimitive(code, status)) return;
  if (!hasPrimitive()) {
    setStatus(status, kErrMissingObject, kAutoControllerSource, kAutoControllerMissingPrimitiveLine);
    return;
  }
  if (!isGenericControlCode(code)) {
    if (!controlOwnCode(code, in, out, status)) refuseUnsupported(__LINE__, status);
    return;
  }
  // A code the configuration does not enable is refused before anything
  // runs: the primitive is not touched and the state stays.
  if (!_tracker.isCodeEnabled(code)) {
    refuseUnsupported(__LINE__, status);
    return;
  }
  _tracker.preStep(code, status);
  // A false return skips postStep, so the tracker does not hear of the step as finished.
  if (runGenericCode(code, status)) _tracker.postStep(code, status);
}

template <class tInterface>
void tSupervisorCoreOf<tInterface>::requestCancel(tStatus2&) {}

template <class tInterface>
void tSupervisorCoreOf<tInterface>::commitCancel(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kCommitCancel, status);
  // Read once, before the codes below run and can move the tracker on. Each flag includes the
  // deeper states: a started task counts as armed and committed too, so it gets stop, disarm and
  // uncommit in that order, less any that are not enabled.
  const uint32_t state = _tracker.getState();
  const bool running = state == T::kStateStarted;
  const bool armed = state == T::kStateArmed || running;
  const bool committed = state == T::kStateCommitted || armed;
  if (running && _tracker.isEnabled3()) {
    // Control returns at once on a failed status, so each step has its own; a failed stop does not
    // prevent the disarm or uncommit.
    tScratchStatus scratch(status);
    control(T::kStop, nullptr, nullptr, scratch);
  }
  if (armed && _tracker.isEnabled4101()) {
    tScratchStatus scratch(status);
    control(T::kDisarm, nullptr, nullptr, scratch);
  }
  if (committed && _tracker.isEnabled4()) {
    tScratchStatus scratch(status);
    control(T::kUncommit, nullptr, nullptr, scratch);
  }
  _tracker.postStep(T::kCommitCancel, status);
}

// The member definitions are in this source file, so a supervisor built on another interface needs
// its own instantiation here or it will not link.
template class tSupervisorCoreOf<iPrimitiveSupervisor>;
template class tSupervisorCoreOf<iInputStreamPrimitiveSupervisor>;
template class tSupervisorCoreOf<iOutputStreamPrimitiveSupervisor>;
template class tSupervisorCoreOf<iBulkTransferSupervisor>;

}  // namespace nVQTESSL100
