// What a USB board's driver hands the pieces it builds over the board's
// link, and what those pieces hand back.
//
// The driver owns the link (stream manager, the two dispatchers, the pool
// of transfer ids and the data endpoints the device described); the
// hardware creation, the population and the driver commands only borrow
// it, so that each can be built and tried over a link a test made.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {
class tUSB_DMAEndpointInfo;
}

namespace nVQTESSL100 {

struct tBraidBoardLink {
  nVQBXL100::iMessageDispatcher* dispatcher = nullptr;
  nVQBXL100::iEventDispatcher* events = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
  const nVQTESSP100::tUSB_DMAEndpointInfo* endpoints = nullptr;
};

// The driver's held hardware failure: a failing bring-up is not a failed
// load; the failure is parked under the board's GUID and every reservation
// of the board reports it.
class iBraidFailureHolder {
 public:
  virtual void holdHardwareFailure(int32_t code, tStatus2& status) = 0;

 protected:
  ~iBraidFailureHolder() = default;
};

}  // namespace nVQTESSL100
