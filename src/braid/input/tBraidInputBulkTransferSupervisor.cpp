/*
 * Joins a bulk input task's primitive to its endpoint and its transfer coordinator. The reserver
 * obtains the endpoint and builds the primitive; setEnableFlags then copies the peers' runtime IDs
 * into the two linkers, which must happen before link looks a peer up by that ID. Resource linking
 * gives the coordinator the endpoint's stream, number and context, and gives the primitive the
 * coordinator to report completion to. From then on commit, arm, disarm and uncommit drive the
 * endpoint after the primitive, and unlinking takes the connections apart again.
 */
#include "braid/input/tBraidInputBulkTransferSupervisor.h"

#include "support/status.h"
#include "support/statusCodes.h"
#include "toolbox/tAutoController.h"

namespace nVQTESSL100 {

using nVQTESSP100::iBraidEndpointManager;
using nVQTESSP100::tBraidInputBulkTransferPrimitive;
using nVQTESSP100::tEndpointSteps;
using T = tSupervisorStateTracker;

namespace {
constexpr const char* kReserverSource = "tBraidInputBulkTransferSupervisor";
constexpr uint32_t kDefaultSampleSize = 2;
constexpr uint32_t kBitsPerByte = 8;
}  // namespace

// ---- tBulkInputReserver

tBulkInputReserver::~tBulkInputReserver() {
  // No caller is left to hear of a failure here. The release comes before the identifier chain is
  // cut because bind gave _endpoint the address of _endpointIdentifier.
  tStatus2 dropped;
  release(dropped);
  _endpointIdentifier.setNextIdentifier(nullptr);
}

// Keeps the address of the settings, not a copy, so they must stay alive and in place until
// reserve has read them. A missing action stream is not refused here; it matters only at the
// primitive's commit in mode 2.
void tBulkInputReserver::bind(iRuntimeFacade* facade, const tInputDMATransferSettings& settings, tStatus2& status) {
  _settings = &settings;
  _endpoint.setFacade(facade);
  _endpoint.setIdentifier(&_endpointIdentifier);
  tObject* service =
      facade == nullptr ? nullptr : facade->getService(classTokenOf<iSoftwareActionStreamWritable>(), status);
  if (!failed(status)) _actions = objectCast<iSoftwareActionStreamWritable>(service);
}

// The primitive is built in a local and moved into _primitive as the last step, so a failure on
// the way leaves _primitive null and reserve can be tried again. Reserving twice without a release
// is kErrNotAllowed; reserving before bind is kErrMissingObject.
void tBulkInputReserver::reserve(tStatus2& status) {
  if (failed(status)) return;
  if (_primitive.get() != nullptr || _settings == nullptr) {
    setStatus(status, _settings == nullptr ? kErrMissingObject : kErrNotAllowed, kReserverSource, __LINE__);
    return;
  }
  tModulePtr<tResource> made(new tResource());
  if (made.get() == nullptr) {
    setStatus(status, kErrOutOfMemory, kReserverSource, __LINE__);
    return;
  }
  // Assigned into the member because _endpoint already points at it. The assignment itself returns
  // no error, so isSound is asked afterwards and a bad copy is reported as out of memory.
  _endpointIdentifier = _settings->endpointIdentifier;
  if (!_endpointIdentifier.isSound()) {
    setStatus(status, kErrOutOfMemory, kReserverSource, __LINE__);
    return;
  }
  _endpoint.reserve(status);
  if (failed(status)) return;
  made->setActionStream(_actions);
  _primitive = static_cast<tModulePtr<tResource>&&>(made);
}

// Can be called with nothing reserved, as the destructor may do. The primitive is dropped even
// when releasing the endpoint fails.
void tBulkInputReserver::release(tStatus2& status) {
  if (_endpoint.getResource() != nullptr) _endpoint.release(status);
  _primitive.reset();
}

// The selector is the second identifier of the reserved chain. The result is null when nothing is
// reserved or when that identifier is of another class.
const tMutableNumberIdentifier* tBulkInputReserver::heldSelector() const {
  const iResourceIdentifier* chain = _endpoint.getReservedIdentifier();
  if (chain == nullptr) return nullptr;
  return objectCast<tMutableNumberIdentifier>(static_cast<const tObject*>(chain->getNextIdentifier()));
}

// ---- tBraidInputBulkTransferSupervisor

void tBraidInputBulkTransferSupervisor::prepareEnableFlags(tStatus2& status) {
  _tracker.setEnabled1(true, status);
  _tracker.setEnabled4100(true, status);
  _tracker.setEnabled2(true, status);
  _tracker.setEnabled3(true, status);
  _tracker.setEnabled4101(true, status);
  _tracker.setEnabled4(true, status);
  // This method can run more than once, but the linkers are to be registered once; the flag is set
  // only when both were added without an error.
  if (!_linkersAdded) {
    addLinker(_timingLinker, status);
    addLinker(_coordinatorLink, status);
    _linkersAdded = !failed(status);
  }
}

void tBraidInputBulkTransferSupervisor::applySettings(tBraidInputBulkTransferPrimitive& primitive,
                                                      tStatus2& status) {
  primitive.setSettings(static_cast<uint32_t>(_settings.completionMode), _settings.secondWord, status);
}

// A refused sample size leaves the linkers' IDs and _sampleSize as they were. Sizes 1, 2 and 4 are
// taken as given and an unset size becomes 2, which linkResource later turns into a width of 16
// bits.
void tBraidInputBulkTransferSupervisor::setEnableFlags(tStatus2& status) {
  const uint32_t size = _settings.sampleSize;
  if (size != 1 && size != 2 && size != 4 && size != tInputDMATransferSettings::kSampleSizeUnset) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  _timingLinker.setRuntimeID(_settings.timingSupervisorID);
  _coordinatorLink.runtimeID = _settings.coordinatorSupervisorID;
  _sampleSize = size == tInputDMATransferSettings::kSampleSizeUnset ? kDefaultSampleSize : size;
}

// Only these four codes have an endpoint step; for any other code the endpoint is left alone and
// need not even be reserved.
void tBraidInputBulkTransferSupervisor::afterGenericCode(uint32_t code, tBraidInputBulkTransferPrimitive&,
                                                         tStatus2& status) {
  if (code != T::kCommit && code != T::kUncommit && code != T::kArm && code != T::kDisarm) return;
  iBraidEndpointManager* endpoint = _reserver.endpoint();
  if (endpoint == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Built and gone at once: a failed open leaves nothing open, and the
  // primitive's step, still held by the caller, is undone on the error.
  tEndpointSteps steps(*endpoint);
  tAutoController<tEndpointSteps> step(code, &steps, _tracker, status);
}

// Returns true when the code was refused, with kErrUnsupported in the status. A code must be both
// generic and enabled in the tracker to pass.
bool tBraidInputBulkTransferSupervisor::refuseBeforePrimitive(uint32_t code, tStatus2& status) {
  if (isGenericControlCode(code) && _tracker.isCodeEnabled(code)) return false;
  setStatus(status, kErrUnsupported, kSource, __LINE__);
  return true;
}

// The timing linker gets its target before the frame links, and unlinkResource clears it only
// after the frame has unlinked, so the target is there throughout both.
void tBraidInputBulkTransferSupervisor::linkResource(tStatus2& status) {
  _timingLinker.setTarget(getPrimitive());
  tFrame::linkResource(status);
}

void tBraidInputBulkTransferSupervisor::unlinkResource(tStatus2& status) {
  tFrame::unlinkResource(status);
  _timingLinker.setTarget(nullptr);
}

// ---- tCoordinatorLink

void tBraidInputBulkTransferSupervisor::tCoordinatorLink::link(iPrimitiveSupervisorMap& supervisors,
                                                               tStatus2& status) {
  if (failed(status)) return;
  // Forgotten before the lookup, so a failed link leaves no peer from an earlier one for
  // linkResource to use.
  _peer = nullptr;
  iPrimitiveSupervisor* found = supervisors.getSupervisor(runtimeID, status);
  if (failed(status)) return;
  // A lookup that finds nothing without raising an error ends up as kErrWrongClass too, just like
  // a supervisor that is not a coordinator's.
  _peer = found == nullptr ? nullptr : objectCast<iDMATransferCoordinatorSupervisor>(static_cast<tObject*>(found));
  if (_peer == nullptr) setStatus(status, kErrWrongClass, kSource, __LINE__);
}

void tBraidInputBulkTransferSupervisor::tCoordinatorLink::linkResource(tStatus2& status) {
  if (failed(status)) return;
  tBraidInputBulkTransferPrimitive* primitive = _owner.getPrimitive();
  iBraidEndpointManager* endpoint = _owner._reserver.endpoint();
  if (_peer == nullptr || primitive == nullptr || endpoint == nullptr) {
    setStatus(status, kErrMissingObject, kSingularLinkerSource, kSingularLinkerMissingPeerLine);
    return;
  }
  iTransferCoordinator* coordinator = _peer->getTransferCoordinator(status);
  if (failed(status)) return;
  if (coordinator == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The four calls share one status, which is examined once after the last of them.
  coordinator->setEndpointStream(&endpoint->streaming, status);
  coordinator->setEndpointNumber(endpoint->endpointNumber, status);
  coordinator->setEndpointContext(endpoint->context, status);
  primitive->setEndpoint(endpoint->endpointNumber, status);
  // The stream is taken back from the coordinator under a separate status, so the caller still
  // gets the error that stopped the linking.
  if (failed(status)) {
    tStatus2 dropped;
    coordinator->setEndpointStream(nullptr, dropped);
    return;
  }
  // Reached only when nothing was refused, so a failed link changes neither the endpoint's fields
  // nor the completion target. With 2-byte samples the width is 8 x 2 = 16 bits.
  endpoint->direction = iBraidEndpointManager::kDirectionIn;
  endpoint->width = kBitsPerByte * _owner._sampleSize;
  endpoint->streaming.linked = 1;
  primitive->setCompletionTarget(coordinator);
  _coordinator = coordinator;
}

// Takes down whatever is there, whether or not linkResource got to its end, and does not stop on
// an incoming error. The completion target goes first, so the primitive no longer holds the
// coordinator when its stream is detached. _coordinator is non-null only after a complete link.
void tBraidInputBulkTransferSupervisor::tCoordinatorLink::unlinkResource(tStatus2& status) {
  tBraidInputBulkTransferPrimitive* primitive = _owner.getPrimitive();
  iBraidEndpointManager* endpoint = _owner._reserver.endpoint();
  if (primitive != nullptr) primitive->setCompletionTarget(nullptr);
  if (endpoint != nullptr) endpoint->streaming.linked = 0;
  if (primitive != nullptr) {
    tScratchStatus scratch(status);
    primitive->setEndpoint(tBraidInputBulkTransferPrimitive::kNoEndpoint, scratch);
  }
  if (_coordinator != nullptr) {
    tScratchStatus scratch(status);
    _coordinator->setEndpointStream(nullptr, scratch);
  }
  _coordinator = nullptr;
}

}  // namespace nVQTESSL100
