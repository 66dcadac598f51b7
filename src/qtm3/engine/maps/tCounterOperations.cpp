// The operations of a counter map beyond its layout: the acknowledge of its
// interrupt sources and the routing table's handle check.
#include "regmaps/qtm3/tCounter.h"

#include "support/status.h"

namespace {

// The bit of 0x2C that acknowledges source s is kAcknowledgeBit[s - 1]; the
// hardware assigned them out of order.
constexpr uint8_t kAcknowledgeBit[tCounter::kInterruptSourceCount - 1] = {31, 30, 19, 21, 22, 29,
                                                                           27, 28, 20, 26, 25, 24};

}  // namespace

void tCounter::acknowledgeInterrupt(uint32_t source, tStatus2* status) {
  if (failed(status)) return;
  if (source >= kInterruptSourceCount) {
    setStatus(status, kErrNotAllowed, "tCounter", __LINE__);
    return;
  }
  if (source == 0) return;  // source 0 has no acknowledge bit
  reg2C.write(uint32_t{1} << kAcknowledgeBit[source - 1], status);
}

bool tCounter::isRoutingHandle(uint32_t handle) {
  for (uint32_t index = 0; index < kRoutingHandleCount; ++index) {
    if (routingHandle(index, nullptr) == handle) return true;
  }
  return false;
}
