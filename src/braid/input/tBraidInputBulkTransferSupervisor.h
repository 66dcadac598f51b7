// The supervisor of a bulk input task on a USB board. It reserves any free
// bulk endpoint of the device (the endpoint pool is interchangeable: the
// member selector behind the endpoint identifier remembers which one it
// got), links the task's input timing supervisor and its transfer
// coordinator supervisor, hands the coordinator the endpoint, tells the
// device's input FIFO which endpoint it feeds, and opens, activates,
// deactivates and closes the endpoint together with the generic codes:
//
//   1 commit the primitive, then open       (a failed open uncommits)
//   4100 arm, then activate                 (a failed activate disarms)
//   4101 disarm, then deactivate
//   4 uncommit, then close
//
// The transfer primitive is the supervisor's own, made at reserveResource.
#pragma once

#include <cstdint>

#include "braid/bulk/iBraidEndpointManager.h"
#include "braid/input/tBraidInputBulkTransferPrimitive.h"
#include "dmacoordination/transferCoordinator.h"
#include "supervisors/iBulkTransferSupervisor.h"
#include "supervisors/tInputDMATransferSettings.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "supervisors/tModuleIdentifiers.h"
#include "supervisors/tSupervisorFrame.h"
#include "toolbox/tSingularLinker.h"
#include "toolbox/tSingularReserver.h"

namespace nVQTESSL100 {

// Holds the endpoint and the supervisor's own primitive from
// reserveResource to releaseResource.
class tBulkInputReserver {
 public:
  using tResource = nVQTESSP100::tBraidInputBulkTransferPrimitive;

  tBulkInputReserver() { _endpointIdentifier.setNextIdentifier(&_selector); }
  ~tBulkInputReserver();
  tBulkInputReserver(const tBulkInputReserver&) = delete;
  tBulkInputReserver& operator=(const tBulkInputReserver&) = delete;

  // The task's software-action stream, if the facade offers one (none is no
  // error here; a mode-2 commit refuses without it).
  void bind(iRuntimeFacade* facade, const tInputDMATransferSettings& settings, tStatus2& status);
  // The primitive, then the endpoint named by the settings' identifier; a
  // failure leaves neither. kErrNotAllowed while they are held.
  void reserve(tStatus2& status);
  void release(tStatus2& status);

  tResource* getResource() const { return _primitive.get(); }
  nVQTESSP100::iBraidEndpointManager* endpoint() const { return _endpoint.getResource(); }
  iSoftwareActionStreamWritable* actions() const { return _actions; }
  // The member selector of the endpoint reservation held (null when none).
  const tMutableNumberIdentifier* heldSelector() const;

 private:
  const tInputDMATransferSettings* _settings = nullptr;
  iSoftwareActionStreamWritable* _actions = nullptr;
  tMutableNumberIdentifier _selector;
  tGeneralIdentifier _endpointIdentifier;
  tSingularReserver<nVQTESSP100::tBraidEndpointLeafPool> _endpoint;
  tModulePtr<tResource> _primitive;
};

class tBraidInputBulkTransferSupervisor final
    : public tSupervisorFrame<tInputDMATransferSettings, void, tBulkInputReserver, iBulkTransferSupervisor> {
 public:
  static constexpr const char* kSource = "tBraidInputBulkTransferSupervisor";

  tBraidInputBulkTransferSupervisor() = default;
  ~tBraidInputBulkTransferSupervisor() override = default;
  tBraidInputBulkTransferSupervisor(const tBraidInputBulkTransferSupervisor&) = delete;
  tBraidInputBulkTransferSupervisor& operator=(const tBraidInputBulkTransferSupervisor&) = delete;

  void linkResource(tStatus2& status) override;
  void unlinkResource(tStatus2& status) override;

  nVQTESSP100::iBraidEndpointManager* getEndpointManager() const { return _reserver.endpoint(); }
  uint32_t sampleSize() const { return _sampleSize; }

  VQ_OBJECT_CASTS(tBraidInputBulkTransferSupervisor, tFrame)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  void applySettings(nVQTESSP100::tBraidInputBulkTransferPrimitive& primitive, tStatus2& status) override;
  // The peer ids and the sample size: 1, 2 or 4 bytes, or unset (2); any
  // other size would give the device a wrong width (kErrNotAllowed).
  void setEnableFlags(tStatus2& status) override;
  void afterGenericCode(uint32_t code, nVQTESSP100::tBraidInputBulkTransferPrimitive& primitive,
                        tStatus2& status) override;
  // A code that is not an enabled generic code is refused before the
  // primitive is looked at (kErrUnsupported, whether or not one is held).
  bool refuseBeforePrimitive(uint32_t code, tStatus2& status) override;

 private:
  struct tTimingLink {
    using tPeer = iInputTimingControllerSupervisor;
    using tTarget = nVQTESSP100::tBraidInputBulkTransferPrimitive;
    using tLinked = nVQTESSP100::iInputTimingControllerPrimitive;
    static tLinked* peerPrimitive(tPeer& peer, tStatus2&) { return peer.getTimingController(); }
    static void attach(tTarget& target, tLinked* linked, tStatus2&) { target.setTimingController(linked); }
  };

  // The task's coordinator: found at link, handed the endpoint and made the
  // completion target at linkResource (after the timing link, so the FIFO
  // can be told its endpoint), and let go in reverse.
  class tCoordinatorLink final : public iSingularLinker {
   public:
    explicit tCoordinatorLink(tBraidInputBulkTransferSupervisor& owner) : _owner(owner) {}
    void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override;
    void linkResource(tStatus2& status) override;
    void unlinkResource(tStatus2& status) override;
    void unlink(tStatus2&) override { _peer = nullptr; }
    uint32_t runtimeID = kNoRuntimeID;

   private:
    tBraidInputBulkTransferSupervisor& _owner;
    iDMATransferCoordinatorSupervisor* _peer = nullptr;
    iTransferCoordinator* _coordinator = nullptr;
  };

  tSingularLinker<tTimingLink> _timingLinker;
  tCoordinatorLink _coordinatorLink{*this};
  bool _linkersAdded = false;
  uint32_t _sampleSize = 2;
};

}  // namespace nVQTESSL100
