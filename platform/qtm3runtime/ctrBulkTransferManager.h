// QTM3 runtime stand-in: what a counter resource of a USB board asks to
// move a buffered measurement's data over one of the device's bulk
// endpoints. The runtime does not own the endpoints; the board's driver
// hands each counter a manager that reserves one for it.
#pragma once

#include <cstdint>

#include "dmacoordination/transferCountStrategy.h"
#include "framework/runtime.h"
#include "status/tStatus2.h"

namespace nVQQTM3R100 {

class iCtrBulkTransferManager {
 public:
  virtual ~iCtrBulkTransferManager() = default;
  // Each operation that takes a status does nothing when it already holds
  // an error.
  virtual void reserveEndpoint(iRuntimeFacade* facade, tStatus2& status) = 0;
  virtual uint32_t getEndpointId() = 0;
  virtual uint32_t getEndpointNumber() = 0;
  virtual nVQYAWQT100::iAdditiveTransferCountStrategy* getStreamingStrategy() = 0;
  virtual uint32_t getEndpointContext() = 0;
  virtual void startTransfer(uint32_t mode, tStatus2& status) = 0;
  virtual void startStreaming(tStatus2& status) = 0;
  virtual void stopStreaming(tStatus2& status) = 0;
  virtual void stopTransfer(tStatus2& status) = 0;
  virtual void releaseEndpoint(tStatus2& status) = 0;
};

}  // namespace nVQQTM3R100
