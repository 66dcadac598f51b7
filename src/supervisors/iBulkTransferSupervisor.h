// The supervisors that move a task's samples over a USB device's bulk
// endpoint. Registered abstract: the framework finds a bulk supervisor by
// this class, and creating one by this name is refused.
#pragma once

#include "framework/iPrimitiveSupervisor.h"
#include "objects/tObject.h"

namespace nVQTESSL100 {

class iBulkTransferSupervisor : public iPrimitiveSupervisor {
 public:
  VQ_OBJECT_CASTS(iBulkTransferSupervisor, iPrimitiveSupervisor)

 protected:
  iBulkTransferSupervisor() = default;
  ~iBulkTransferSupervisor() override = default;
};

}  // namespace nVQTESSL100
