/*
 * Takes a change-detection primitive through its supervisor steps in two variants. The first hands
 * the primitive a scheduler action found at link. The second also registers as a source with a
 * software-action stream and lets the primitive sample a peer's port through a small reader
 * object. Peers are looked up at link, but the second variant asks them for port and action only
 * at linkResource, after its own reservation. The primitive holds raw pointers into the supervisor
 * and its peers, so teardown clears them before the primitive is given back.
 */
#include "supervisors/tQTM3ChangeDetectionSupervisor.h"

#include "support/status.h"

namespace nVQTESSL100 {

namespace {

using T = tSupervisorStateTracker;
constexpr const char* kFile = "tQTM3ChangeDetectionSupervisor";
constexpr const char* kProgIOFile = "tQTM3ProgIOChangeDetectionSupervisor";

void enableGenericCodes(tSupervisorStateTracker& tracker, tStatus2& status) {
  tracker.setEnabled1(true, status);
  tracker.setEnabled2(true, status);
  tracker.setEnabled3(true, status);
  tracker.setEnabled4(true, status);
}

// The peer of that runtime id as T, or null with kErrWrongClass.
template <class tPeer>
tPeer* peerOf(iPrimitiveSupervisorMap& supervisors, uint32_t id, const char* file, uint32_t line,
              tStatus2& status) {
  // A lookup that fails keeps its own error. A null peer on a good status and a peer of another
  // class both end as kErrWrongClass, reported at the caller's line.
  iPrimitiveSupervisor* peer = supervisors.getSupervisor(id, status);
  if (failed(status)) return nullptr;
  auto* typed = peer == nullptr ? nullptr : objectCast<tPeer>(static_cast<tObject*>(peer));
  if (typed == nullptr) setStatus(status, kErrWrongClass, file, line);
  return typed;
}

void writeLoss(nVQTESSP100::tQTM3ChangeDetectionPrimitive& primitive, iControlParameterBlock* out,
               tStatus2& status) {
  // Without an out block the loss is not cleared either, so a later call can still report it.
  if (out == nullptr) return;
  int32_t code = 0;
  out->setU32(primitive.checkAndClearLoss(), code);
  // Errors are negative and pass unchanged; a positive warning means the value was not delivered
  // properly, so it is raised to kErrNotAllowed.
  if (code != 0) setStatus(status, code < 0 ? code : kErrNotAllowed, kFile, __LINE__);
}

}  // namespace

// ---- tQTM3ChangeDetectionSupervisor

void tQTM3ChangeDetectionSupervisor::prepareEnableFlags(tStatus2& status) { enableGenericCodes(_tracker, status); }

void tQTM3ChangeDetectionSupervisor::applySettings(nVQTESSP100::tQTM3ChangeDetectionPrimitive& primitive,
                                                   tStatus2& status) {
  primitive.setSettings(_settings.record, status);
  // The action comes from link, which therefore has to run first. It is null when the settings
  // name no scheduler peer, and then clears what an earlier task may have set.
  if (!failed(status)) primitive.schedulerAction = _observer;
}

void tQTM3ChangeDetectionSupervisor::link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLink, status);
  // Cleared before the lookup, so linking again with settings that no longer name a peer cannot
  // keep the previous action.
  _observer = nullptr;
  if (_settings.schedulerActionSupervisorID != nVQWEG100::kNoRuntimePrimitiveID) {
    auto* peer = peerOf<nVQWUX100::iSchedulerActionSupervisor>(supervisors, _settings.schedulerActionSupervisorID,
                                                              kFile, __LINE__, status);
    if (peer != nullptr && !failed(status)) _observer = peer->getSchedulerAction(status);
    if (failed(status)) _observer = nullptr;
  }
  _tracker.postStep(T::kLink, status);
}

void tQTM3ChangeDetectionSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  // Has to precede the frame's release, while the primitive can still be reached through
  // getPrimitive.
  if (auto* primitive = getPrimitive()) primitive->schedulerAction = nullptr;
  tFrame::releaseResource(status);
}

void tQTM3ChangeDetectionSupervisor::unlink(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlink, status);
  _observer = nullptr;
  _tracker.postStep(T::kUnlink, status);
}

bool tQTM3ChangeDetectionSupervisor::controlOwnCode(uint32_t code, iControlParameterBlock*, iControlParameterBlock*,
                                                    tStatus2&) {
  return code == kLossCode;
}

// ---- tQTM3ProgIOChangeDetectionSupervisor

tQTM3ProgIOChangeDetectionSupervisor::~tQTM3ProgIOChangeDetectionSupervisor() {
  // The primitive is not owned here and may outlive this object, so its pointers to _reader and
  // the action are removed before the members go. Nobody can receive an error from a destructor,
  // hence the dropped status.
  tStatus2 dropped;
  if (auto* primitive = getPrimitive()) {
    primitive->setSampleReader(nullptr, dropped);
    primitive->schedulerAction = nullptr;
  }
  unregister(dropped);
}

void tQTM3ProgIOChangeDetectionSupervisor::prepareEnableFlags(tStatus2& status) {
  enableGenericCodes(_tracker, status);
}

void tQTM3ProgIOChangeDetectionSupervisor::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade,
                                                      tStatus2& status) {
  if (failed(status)) return;
  prepareEnableFlags(status);
  _tracker.preStep(T::kInitialize, status);
  _facade = facade;
  // Binding comes before deploy, which then replaces the identifier the reserver uses with this
  // class's own copy.
  if (!failed(status)) _reserver.bind(facade, _settings, status);
  if (!failed(status)) {
    // A null facade gives a null service on a good status, which the check below turns into
    // kErrWrongClass. After success _actions is non-null, and reserveResource relies on that when
    // it registers without a test.
    tObject* service = facade == nullptr
                           ? nullptr
                           : facade->getService(classTokenOf<iSoftwareActionStreamWritable>(), status);
    _actions = service == nullptr ? nullptr : objectCast<iSoftwareActionStreamWritable>(service);
    if (_actions == nullptr && !failed(status)) setStatus(status, kErrWrongClass, kProgIOFile, __LINE__);
  }
  // Called on a failed status too, where it returns at once; the tracker's postStep still sees the
  // outcome.
  deploy(settings, status);
  _tracker.postStep(T::kInitialize, status);
}

void tQTM3ProgIOChangeDetectionSupervisor::deploy(const iPrimitiveSettings& settings, tStatus2& status) {
  if (failed(status)) return;
  tBase::deploy(settings, status);
  if (failed(status)) return;
  // The reserver is given the address of this copy, not of the identifier inside _settings, so the
  // member has to stay in place as long as the reserver uses it.
  _primitiveIdentifier = _settings.getIdentifier();
  if (!_primitiveIdentifier.isSound()) {
    setStatus(status, kErrOutOfMemory, kProgIOFile, __LINE__);
    return;
  }
  _reserver.setIdentifier(&_primitiveIdentifier);
}

void tQTM3ProgIOChangeDetectionSupervisor::link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLink, status);
  // The readable peer is mandatory because the samples come from its port; the scheduler peer
  // below may be absent.
  if (_settings.digReadableSupervisorID == nVQWEG100::kNoRuntimePrimitiveID) {
    setStatus(status, kErrNotAllowed, kProgIOFile, __LINE__);
  } else {
    _readablePeer = peerOf<nVQHUV100::iDigReadablePrimSup>(supervisors, _settings.digReadableSupervisorID,
                                                           kProgIOFile, __LINE__, status);
  }
  if (!failed(status) && _settings.schedulerActionSupervisorID != nVQWEG100::kNoRuntimePrimitiveID) {
    _schedulerPeer = peerOf<nVQWUX100::iSchedulerActionSupervisor>(
        supervisors, _settings.schedulerActionSupervisorID, kProgIOFile, __LINE__, status);
  }
  _tracker.postStep(T::kLink, status);
}

void tQTM3ProgIOChangeDetectionSupervisor::unregister(tStatus2& status) {
  // The flag makes this safe to repeat: failed reservation, release and destructor all call it,
  // and only a registration that succeeded is undone.
  if (_sourceRegistered == 0) return;
  if (_actions != nullptr) {
    tScratchStatus scratch(status);
    _actions->unregisterSource(kSourceKind, scratch);
  }
  // Reset even if the stream refused, so no later teardown step tries again.
  _sourceRegistered = 0;
}

void tQTM3ProgIOChangeDetectionSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReserveResource, status);
  // Remembers a reservation made by an earlier call, so that a failing repeat does not give that
  // one back.
  const bool heldBefore = getPrimitive() != nullptr;
  _reserver.reserve(status);
  if (!failed(status)) {
    _actions->registerSource(kSourceKind, status);
    if (!failed(status)) {
      // Set before the settings are applied. If setSettings then fails, the cleanup below finds
      // the flag and withdraws the registration; if registerSource itself failed, the flag is
      // unchanged.
      _sourceRegistered = 1;
      getPrimitive()->setSettings(_settings.record, status);
    }
  }
  if (failed(status) && !heldBefore) {
    // Nothing of a failed reservation stays: not the primitive, and not the
    // registration, or the stream would wait for a done that never comes.
    tScratchStatus scratch(status);
    _reserver.release(scratch);
    unregister(scratch);
  }
  _tracker.postStep(T::kReserveResource, status);
}

void tQTM3ProgIOChangeDetectionSupervisor::linkResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLinkResource, status);
  auto* primitive = getPrimitive();
  if (_readablePeer == nullptr) {
    setStatus(status, kErrNotAllowed, kProgIOFile, __LINE__);
  } else if (primitive == nullptr) {
    setStatus(status, kErrMissingObject, kProgIOFile, __LINE__);
  } else {
    _reader.port = _readablePeer->getReadablePrimitive(status);
    // The primitive gets the address of _reader, which forwards to the port just stored, so the
    // port must be in place first. A failure to get the port leaves the reader unset.
    if (!failed(status)) primitive->setSampleReader(&_reader, status);
    if (_schedulerPeer != nullptr && !failed(status)) {
      _observer = _schedulerPeer->getSchedulerAction(status);
      if (!failed(status)) primitive->schedulerAction = _observer;
    }
  }
  _tracker.postStep(T::kLinkResource, status);
}

void tQTM3ProgIOChangeDetectionSupervisor::unlinkResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlinkResource, status);
  auto* primitive = getPrimitive();
  if (_readablePeer == nullptr) {
    setStatus(status, kErrNotAllowed, kProgIOFile, __LINE__);
  } else if (primitive != nullptr) {
    primitive->setSampleReader(nullptr, status);
  }
  // Done even after a refusal above. Should the primitive still hold the reader, a read then
  // returns 0 with kErrMissingObject instead of reaching a port that is no longer linked.
  _reader.port = nullptr;
  _observer = nullptr;
  if (primitive != nullptr && !failed(status)) primitive->schedulerAction = nullptr;
  _tracker.postStep(T::kUnlinkResource, status);
}

void tQTM3ProgIOChangeDetectionSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReleaseResource, status);
  if (auto* primitive = getPrimitive()) {
    // A release without the unlink before it leaves no pointer into this
    // supervisor behind in the primitive.
    tStatus2 dropped;
    primitive->setSampleReader(nullptr, dropped);
    primitive->schedulerAction = nullptr;
  }
  _reserver.release(status);
  // Runs whether or not the release succeeded, so the stream does not keep a source whose task is
  // gone.
  unregister(status);
  _tracker.postStep(T::kReleaseResource, status);
}

void tQTM3ProgIOChangeDetectionSupervisor::unlink(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlink, status);
  _readablePeer = nullptr;
  _schedulerPeer = nullptr;
  _tracker.postStep(T::kUnlink, status);
}

void tQTM3ProgIOChangeDetectionSupervisor::control(uint32_t code, iControlParameterBlock* in,
                                                   iControlParameterBlock* out, tStatus2& status) {
  if (failed(status)) return;
  // Only a stop while registered takes the longer path. The registration outlasts the stop and
  // ends at release, so a second stop before that writes another done action.
  if (code != T::kStop || _sourceRegistered == 0 || _actions == nullptr) {
    tBase::control(code, in, out, status);
    return;
  }
  // The done action goes out before the stop; its failure is reported but
  // does not keep the primitive running.
  tStatus2 action;
  // Written under its own status because a failed one would make the base control call refuse the
  // stop. If the write fails, the stop still runs on the good status and the write's error is
  // merged in afterwards.
  tSoftwareActionForIsDoneEvent done;
  _actions->write(done, action);
  tBase::control(code, in, out, status);
  mergeStatus(status, action);
}

bool tQTM3ProgIOChangeDetectionSupervisor::controlOwnCode(uint32_t code, iControlParameterBlock*,
                                                          iControlParameterBlock* out, tStatus2& status) {
  // Returning false leaves the code unclaimed, for the caller to deal with.
  if (code != kLossCode) return false;
  writeLoss(*getPrimitive(), out, status);
  return true;
}

void tQTM3ProgIOChangeDetectionSupervisor::requestCancel(tStatus2& status) {
  // No check of the status first, so a cancel reaches the primitive even when the caller already
  // carries an error. Without a reservation there is nothing to abort and the status is unchanged.
  if (nVQTESSP100::tQTM3ChangeDetectionPrimitive* primitive = getPrimitive()) primitive->abort(status);
}

iInputStream* tQTM3ProgIOChangeDetectionSupervisor::getInputStream(tStatus2& status) {
  if (failed(status)) return nullptr;
  // The primitive itself is the stream and remains under this supervisor's reservation. Null on a
  // good status means that nothing is reserved.
  return getPrimitive();
}

uint32_t tQTM3ProgIOChangeDetectionSupervisor::tPeerReader::read(uint32_t position, void* destination, uint32_t bytes,
                                                                  uint32_t timeoutMilliseconds, tStatus2& status) {
  if (failed(status)) return 0;
  // The port is set only between linkResource and unlinkResource; outside that span a read reports
  // the missing object and yields 0.
  if (port == nullptr) {
    setStatus(status, kErrMissingObject, kProgIOFile, __LINE__);
    return 0;
  }
  return port->read(position, destination, bytes, timeoutMilliseconds, status);
}

}  // namespace nVQTESSL100
