// A counter's bulk endpoint on a USB board: reserves whichever endpoint
// manager of the board's interchangeable endpoint pool is free first and
// forwards the counter runtime's transfer steps to it.
#pragma once

#include <cstdint>

#include "braid/bulk/iBraidEndpointManager.h"
#include "braid/transport/tBraidEndpointManager.h"
#include "framework/identifiers.h"
#include "qtm3runtime/ctrBulkTransferManager.h"
#include "supervisors/tModuleIdentifiers.h"
#include "support/moduleNew.h"
#include "toolbox/tSingularReserver.h"

namespace nVQTESSP100 {

class tBraidCtrBulkTransferManager final : public nVQQTM3R100::iCtrBulkTransferManager, public tModuleObject {
 public:
  static constexpr const char* kSource = "tBraidCtrBulkTransferManager";
  static constexpr const char* kEndpointResourceType = "BraidEndpointManager";

  tBraidCtrBulkTransferManager(const tGUID& device, tStatus2& status);
  // Gives back an endpoint still held.
  ~tBraidCtrBulkTransferManager() override;
  tBraidCtrBulkTransferManager(const tBraidCtrBulkTransferManager&) = delete;
  tBraidCtrBulkTransferManager& operator=(const tBraidCtrBulkTransferManager&) = delete;

  // No free member: the pool's kErrResourceBusy; a member that is no Braid
  // endpoint manager: kErrWrongClass, given back; one already held:
  // kErrNotAllowed.
  void reserveEndpoint(iRuntimeFacade* facade, tStatus2& status) override;
  // Without a reserved endpoint the getters answer 0 (null) and the steps
  // kErrMissingObject.
  uint32_t getEndpointId() override;
  uint32_t getEndpointNumber() override { return getEndpointId(); }
  nVQYAWQT100::iAdditiveTransferCountStrategy* getStreamingStrategy() override;
  uint32_t getEndpointContext() override { return 0; }
  void startTransfer(uint32_t mode, tStatus2& status) override;
  void startStreaming(tStatus2& status) override;
  void stopStreaming(tStatus2& status) override;
  void stopTransfer(tStatus2& status) override;
  void releaseEndpoint(tStatus2& status) override;

  tBraidEndpointManager* endpoint() const { return _endpoint; }

 private:
  tBraidEndpointManager* held(tStatus2& status);

  tSingularReserver<tBraidEndpointLeafPool> _reserver;
  nVQTESSL100::tMutableNumberIdentifier _anyMember{nVQTESSL100::tMutableNumberIdentifier::kAnyMember};
  tGeneralIdentifier _endpointIdentifier;
  tBraidEndpointManager* _endpoint = nullptr;
};

}  // namespace nVQTESSP100
