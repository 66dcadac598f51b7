// What the bulk input and output supervisors of USB boards share. Each
// reserves any free bulk endpoint of the device (the endpoint pool is
// interchangeable: the member selector behind the endpoint identifier
// remembers which one it got), makes its own transfer primitive, links the
// task's timing supervisor and its transfer coordinator supervisor, hands
// the coordinator the endpoint, tells the device FIFO which endpoint it
// uses, and opens, activates, deactivates and closes the endpoint together
// with the generic codes:
//
//   1 commit the primitive, then open       (a failed open uncommits)
//   4100 arm, then activate                 (a failed activate disarms)
//   4101 disarm, then deactivate
//   4 uncommit, then close
//
// tTraits says what differs:
//   using tSettings, tPrimitive, tTimingPeer (with getTimingController()),
//   tTimingController;
//   static constexpr uint32_t kDirection;    the endpoint's direction flag
//   static constexpr bool kLinksStreaming;   the streaming object's linked flag is set
//   static constexpr const char* kSource;
//   static const tGeneralIdentifier& endpointIdentifier(const tSettings&);
//   static uint32_t timingID(const tSettings&), coordinatorID(...), sampleSize(...);
//   static void applySettings(tPrimitive&, const tSettings&, tStatus2&);
//   static void bindActions(tPrimitive&, iSoftwareActionStreamWritable*);
#pragma once

#include <cstdint>

#include "braid/bulk/iBraidEndpointManager.h"
#include "dmacoordination/transferCoordinator.h"
#include "framework/runtime.h"
#include "supervisors/iBulkTransferSupervisor.h"
#include "supervisors/tModuleIdentifiers.h"
#include "supervisors/tSupervisorFrame.h"
#include "support/moduleNew.h"
#include "support/statusCodes.h"
#include "toolbox/tAutoController.h"
#include "toolbox/tSingularLinker.h"
#include "toolbox/tSingularReserver.h"

namespace nVQTESSL100 {

inline constexpr uint32_t kBulkSampleSizeUnset = 0xFFFFFFFF;
inline constexpr uint32_t kBulkDefaultSampleSize = 2;

// The endpoint and the supervisor's own primitive, held from
// reserveResource to releaseResource.
template <class tTraits>
class tBulkTransferReserver {
 public:
  using tResource = typename tTraits::tPrimitive;

  tBulkTransferReserver() { _endpointIdentifier.setNextIdentifier(&_selector); }
  ~tBulkTransferReserver() {
    tStatus2 dropped;
    release(dropped);
    _endpointIdentifier.setNextIdentifier(nullptr);
  }
  tBulkTransferReserver(const tBulkTransferReserver&) = delete;
  tBulkTransferReserver& operator=(const tBulkTransferReserver&) = delete;

  // The task's software-action stream, if the facade offers one (none is no
  // error here: the primitive says whether it needs one).
  void bind(iRuntimeFacade* facade, const typename tTraits::tSettings& settings, tStatus2& status) {
    _settings = &settings;
    _endpoint.setFacade(facade);
    _endpoint.setIdentifier(&_endpointIdentifier);
    tObject* service =
        facade == nullptr ? nullptr : facade->getService(classTokenOf<iSoftwareActionStreamWritable>(), status);
    if (!failed(status)) _actions = objectCast<iSoftwareActionStreamWritable>(service);
  }

  // The primitive, then the endpoint named by the settings; a failure leaves
  // neither. kErrNotAllowed while they are held.
  void reserve(tStatus2& status) {
    if (failed(status)) return;
    if (_primitive.get() != nullptr || _settings == nullptr) {
      setStatus(status, _settings == nullptr ? kErrMissingObject : kErrNotAllowed, tTraits::kSource, __LINE__);
      return;
    }
    tModulePtr<tResource> made(new tResource());
    if (made.get() == nullptr) {
      setStatus(status, kErrOutOfMemory, tTraits::kSource, __LINE__);
      return;
    }
    _endpointIdentifier = tTraits::endpointIdentifier(*_settings);
    if (!_endpointIdentifier.isSound()) {
      setStatus(status, kErrOutOfMemory, tTraits::kSource, __LINE__);
      return;
    }
    _endpoint.reserve(status);
    if (failed(status)) return;
    tTraits::bindActions(*made.get(), _actions);
    _primitive = static_cast<tModulePtr<tResource>&&>(made);
  }

  void release(tStatus2& status) {
    if (_endpoint.getResource() != nullptr) _endpoint.release(status);
    _primitive.reset();
  }

  tResource* getResource() const { return _primitive.get(); }
  nVQTESSP100::iBraidEndpointManager* endpoint() const { return _endpoint.getResource(); }
  // The member selector of the endpoint reservation held (null when none).
  const tMutableNumberIdentifier* heldSelector() const {
    const iResourceIdentifier* chain = _endpoint.getReservedIdentifier();
    if (chain == nullptr) return nullptr;
    return objectCast<tMutableNumberIdentifier>(static_cast<const tObject*>(chain->getNextIdentifier()));
  }

 private:
  const typename tTraits::tSettings* _settings = nullptr;
  iSoftwareActionStreamWritable* _actions = nullptr;
  tMutableNumberIdentifier _selector;
  tGeneralIdentifier _endpointIdentifier;
  tSingularReserver<nVQTESSP100::tBraidEndpointLeafPool> _endpoint;
  tModulePtr<tResource> _primitive;
};

template <class tTraits>
class tBraidBulkTransferSupervisor : public tSupervisorFrame<typename tTraits::tSettings, void,
                                                             tBulkTransferReserver<tTraits>, iBulkTransferSupervisor> {
  using tBase =
      tSupervisorFrame<typename tTraits::tSettings, void, tBulkTransferReserver<tTraits>, iBulkTransferSupervisor>;
  using tPrimitive = typename tTraits::tPrimitive;
  using T = tSupervisorStateTracker;

 public:
  tBraidBulkTransferSupervisor(const tBraidBulkTransferSupervisor&) = delete;
  tBraidBulkTransferSupervisor& operator=(const tBraidBulkTransferSupervisor&) = delete;

  void linkResource(tStatus2& status) override {
    _timingLinker.setTarget(this->getPrimitive());
    tBase::linkResource(status);
  }
  void unlinkResource(tStatus2& status) override {
    tBase::unlinkResource(status);
    _timingLinker.setTarget(nullptr);
  }

  nVQTESSP100::iBraidEndpointManager* getEndpointManager() const { return this->_reserver.endpoint(); }
  uint32_t sampleSize() const { return _sampleSize; }

  VQ_OBJECT_CASTS(tBraidBulkTransferSupervisor, tBase)

 protected:
  tBraidBulkTransferSupervisor() = default;
  ~tBraidBulkTransferSupervisor() override = default;

  void prepareEnableFlags(tStatus2& status) override {
    this->_tracker.setEnabled1(true, status);
    this->_tracker.setEnabled4100(true, status);
    this->_tracker.setEnabled2(true, status);
    this->_tracker.setEnabled3(true, status);
    this->_tracker.setEnabled4101(true, status);
    this->_tracker.setEnabled4(true, status);
    if (!_linkersAdded) {
      this->addLinker(_timingLinker, status);
      this->addLinker(_coordinatorLink, status);
      _linkersAdded = !failed(status);
    }
  }

  void applySettings(tPrimitive& primitive, tStatus2& status) override {
    tTraits::applySettings(primitive, this->_settings, status);
  }

  // The peer ids and the sample size: 1, 2 or 4 bytes, or unset (2); any
  // other size would give the device a wrong width (kErrNotAllowed).
  void setEnableFlags(tStatus2& status) override {
    const uint32_t size = tTraits::sampleSize(this->_settings);
    if (size != 1 && size != 2 && size != 4 && size != kBulkSampleSizeUnset) {
      setStatus(status, kErrNotAllowed, tTraits::kSource, __LINE__);
      return;
    }
    _timingLinker.setRuntimeID(tTraits::timingID(this->_settings));
    _coordinatorLink.runtimeID = tTraits::coordinatorID(this->_settings);
    _sampleSize = size == kBulkSampleSizeUnset ? kBulkDefaultSampleSize : size;
  }

  // A code that is not an enabled generic code is refused before the
  // primitive is looked at (kErrUnsupported, whether or not one is held).
  bool refuseBeforePrimitive(uint32_t code, tStatus2& status) override {
    if (isGenericControlCode(code) && this->_tracker.isCodeEnabled(code)) return false;
    setStatus(status, kErrUnsupported, tTraits::kSource, __LINE__);
    return true;
  }

  // The endpoint's step, built and gone at once: a failed open leaves
  // nothing open, and the primitive's step, still held by the caller, is
  // undone on the error.
  void afterGenericCode(uint32_t code, tPrimitive&, tStatus2& status) override {
    if (code != T::kCommit && code != T::kUncommit && code != T::kArm && code != T::kDisarm) return;
    nVQTESSP100::iBraidEndpointManager* endpoint = this->_reserver.endpoint();
    if (endpoint == nullptr) {
      setStatus(status, kErrMissingObject, tTraits::kSource, __LINE__);
      return;
    }
    nVQTESSP100::tEndpointSteps steps(*endpoint);
    tAutoController<nVQTESSP100::tEndpointSteps> step(code, &steps, this->_tracker, status);
  }

 private:
  struct tTimingLink {
    using tPeer = typename tTraits::tTimingPeer;
    using tTarget = tPrimitive;
    using tLinked = typename tTraits::tTimingController;
    static tLinked* peerPrimitive(tPeer& peer, tStatus2&) { return peer.getTimingController(); }
    static void attach(tTarget& target, tLinked* linked, tStatus2&) { target.setTimingController(linked); }
  };

  // The task's coordinator: found at link, handed the endpoint and made the
  // completion target at linkResource (after the timing link, so the FIFO
  // can be told its endpoint), and let go in reverse.
  class tCoordinatorLink final : public iSingularLinker {
   public:
    explicit tCoordinatorLink(tBraidBulkTransferSupervisor& owner) : _owner(owner) {}

    void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override {
      if (failed(status)) return;
      _peer = nullptr;
      iPrimitiveSupervisor* found = supervisors.getSupervisor(runtimeID, status);
      if (failed(status)) return;
      _peer =
          found == nullptr ? nullptr : objectCast<iDMATransferCoordinatorSupervisor>(static_cast<tObject*>(found));
      if (_peer == nullptr) setStatus(status, kErrWrongClass, tTraits::kSource, __LINE__);
    }

    void linkResource(tStatus2& status) override {
      if (failed(status)) return;
      tPrimitive* primitive = _owner.getPrimitive();
      nVQTESSP100::iBraidEndpointManager* endpoint = _owner._reserver.endpoint();
      if (_peer == nullptr || primitive == nullptr || endpoint == nullptr) {
        setStatus(status, kErrMissingObject, kSingularLinkerSource, kSingularLinkerMissingPeerLine);
        return;
      }
      iTransferCoordinator* coordinator = _peer->getTransferCoordinator(status);
      if (failed(status)) return;
      if (coordinator == nullptr) {
        setStatus(status, kErrMissingObject, tTraits::kSource, __LINE__);
        return;
      }
      coordinator->setEndpointStream(&endpoint->streaming, status);
      coordinator->setEndpointNumber(endpoint->endpointNumber, status);
      coordinator->setEndpointContext(endpoint->context, status);
      primitive->setEndpoint(endpoint->endpointNumber, status);
      if (failed(status)) {
        tStatus2 dropped;
        coordinator->setEndpointStream(nullptr, dropped);
        primitive->setEndpoint(tPrimitive::kNoEndpoint, dropped);
        return;
      }
      endpoint->direction = tTraits::kDirection;
      endpoint->width = kBitsPerByte * _owner._sampleSize;
      if (tTraits::kLinksStreaming) endpoint->streaming.linked = 1;
      primitive->setCompletionTarget(coordinator);
      _coordinator = coordinator;
    }

    void unlinkResource(tStatus2& status) override {
      tPrimitive* primitive = _owner.getPrimitive();
      nVQTESSP100::iBraidEndpointManager* endpoint = _owner._reserver.endpoint();
      if (primitive != nullptr) primitive->setCompletionTarget(nullptr);
      if (endpoint != nullptr && tTraits::kLinksStreaming) endpoint->streaming.linked = 0;
      if (primitive != nullptr) {
        tScratchStatus scratch(status);
        primitive->setEndpoint(tPrimitive::kNoEndpoint, scratch);
      }
      if (_coordinator != nullptr) {
        tScratchStatus scratch(status);
        _coordinator->setEndpointStream(nullptr, scratch);
      }
      _coordinator = nullptr;
    }

    void unlink(tStatus2&) override { _peer = nullptr; }

    uint32_t runtimeID = kNoRuntimeID;

   private:
    static constexpr uint32_t kBitsPerByte = 8;
    tBraidBulkTransferSupervisor& _owner;
    iDMATransferCoordinatorSupervisor* _peer = nullptr;
    iTransferCoordinator* _coordinator = nullptr;
  };

  tSingularLinker<tTimingLink> _timingLinker;
  tCoordinatorLink _coordinatorLink{*this};
  bool _linkersAdded = false;
  uint32_t _sampleSize = kBulkDefaultSampleSize;
};

}  // namespace nVQTESSL100
