// What the PLL of a USB Quartz or Jasper board runs after each flush: it
// asks the device to clear its AI FIFO (tInputFIFO, object 2, method 9, no
// payload), under a transfer id of the strategy's own reserver. A zero
// flag asks for nothing.
//
// No reserver or no transport: kErrMissingObject. No transfer id to be had: the
// pool's code (kErrBraidNoTransferId) and nothing is sent: a flush whose FIFO
// was not cleared must not look as if it had been. The device's status is
// merged into the caller's.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "qtm3runtime/pllPostFlush.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidPLLPostFlushStrategy final : public tModuleObject, public nVQQTM3R100::iPLLPostFlushStrategy {
 public:
  static constexpr const char* kSource = "tBraidPLLPostFlushStrategy";
  static constexpr uint32_t kLineNoReserver = 30;
  static constexpr uint16_t kAIFIFOObject = 2;
  static constexpr uint8_t kClearMethod = 9;

  // The transport is the device's, not owned; the reserver is owned from
  // here on (null is allowed and refused at postFlush).
  tBraidPLLPostFlushStrategy(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDReserver* reserver)
      : _transport(transport), _reserver(reserver) {}
  // A strategy with a reserver of its own attached to the device's pool;
  // null (with the error) when the reserver or the strategy cannot be made.
  static tModulePtr<tBraidPLLPostFlushStrategy> create(nVQBXL100::iMessageDispatcher* transport,
                                                       nVQBXL100::iBTIDPool* pool, tStatus2& status);
  // Destroys the reserver.
  ~tBraidPLLPostFlushStrategy() override;
  tBraidPLLPostFlushStrategy(const tBraidPLLPostFlushStrategy&) = delete;
  tBraidPLLPostFlushStrategy& operator=(const tBraidPLLPostFlushStrategy&) = delete;

  void postFlush(uint32_t flag, tStatus2& status) override;

  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 private:
  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver;
};

}  // namespace nVQTESSP100
