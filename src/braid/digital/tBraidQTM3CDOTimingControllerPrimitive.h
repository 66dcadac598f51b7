// The correlated-output timing controller of a USB board: the remote output
// timing controller of the device's correlated-output timing object
// (tOutputTiming, class 1376, object 1), told two things more than the AO
// block's. Which port-0 lines the correlated output drives (method 21, from
// port 0 when lines take the correlated-output kind), and which of them the
// watchdog acts on at expiry (method 20, from the watchdog's expiry masks).
// When the device's watchdog expires while the two overlap, the
// controller's claimant hears of it (kErrWatchdogExpiredLines, naming the
// device); the caller of the expiry does not.
//
// The device acts on the expiry itself: clearing it sends nothing. Both
// masks are kept whenever the status held no error on entry, also when the
// device refused them, so the controller follows what it was last told.
#pragma once

#include <atomic>
#include <cstdint>

#include "braid/digital/iBraidCDOLineControl.h"
#include "braid/output/tBraidQTM3OutputTimingControllerPrimitive.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"

namespace nVQTESSP100 {

class tBraidQTM3CDOTimingControllerPrimitive final : public tBraidQTM3OutputTimingControllerPrimitive,
                                                     public iWatchdogExpiryTarget,
                                                     public iBraidCDOLineControl {
 public:
  VQ_OBJECT_CASTS(tBraidQTM3CDOTimingControllerPrimitive, tBraidQTM3OutputTimingControllerPrimitive)

  static constexpr const char* kCDOSource = "tBraidQTM3CDOTimingControllerPrimitive";
  static constexpr uint16_t kCorrelatedOutputObject = 1;
  static constexpr uint8_t kWatchdogLinesMethod = 20;
  static constexpr uint8_t kCorrelatedLinesMethod = 21;

  // As the base, on the correlated-output object.
  tBraidQTM3CDOTimingControllerPrimitive(const tProductCapsRecord* caps, nVQBXL100::iMessageDispatcher* transport,
                                         nVQBXL100::iEventDispatcher* events, nVQBXL100::iBTIDPool* pool,
                                         tBraidQTM3OutputFIFOPrimitive* fifo, const tGUID* deviceGuid,
                                         nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status)
      : tBraidQTM3OutputTimingControllerPrimitive(caps, transport, events, pool, fifo, deviceGuid,
                                                  kCorrelatedOutputObject, pll, status) {}

  // iWatchdogExpiryTarget
  // Reports to the claimant (the first, else the second) when correlated
  // lines are among the watchdog's; the caller's status is not changed.
  void expire(tStatus2& status) override;
  // Nothing to send: the device clears its own lines.
  void clearExpiry(tStatus2& status) override;
  // Method 20 with the affected lines; the driven ones are not used.
  void setExpiryMasks(uint32_t affected, uint32_t driven, tStatus2& status) override;

  // iBraidCDOLineControl: method 21 with the mask.
  void setCorrelatedLines(uint32_t mask, tStatus2& status) override;

  uint32_t correlatedLines() const { return _correlatedLines.load(); }
  uint32_t watchdogLines() const { return _watchdogLines.load(); }

 private:
  void sendMask(uint8_t methodId, uint32_t mask, tStatus2& status);

  // Written on callers' threads, read on the transport's event thread.
  std::atomic<uint32_t> _correlatedLines{0};
  std::atomic<uint32_t> _watchdogLines{0};
};

}  // namespace nVQTESSP100
