// The output timing controller of the DO block, for correlated digital
// output. It is the generic output timing controller with two duties more:
// it follows the board's digital watchdog as one of port 0's expiry
// targets, and it is what port 0 keeps in step with its correlated-output
// lines (port 0's CDO interface).
//
// While an expiry is pending whose affected lines meet the lines in
// correlated-output kind, `start` is refused (kErrWatchdogExpiredLines, naming
// the device); an expiry that arrives while such lines are in that kind is
// reported to the notifier's observer through the error reporter the notifier
// placed in the controller's claim slot.
//
// Concurrency: `expire` runs in interrupt dispatch (DISPATCH level, under
// the watchdog controller's and the board-services bus's locks) while
// `start`, the masks and the clear come from the framework's threads: the
// expired flag and both masks are atomics. `expire` waits for nothing and
// takes its report's details from the non-paged pool only.
#pragma once

#include <atomic>
#include <cstdint>

#include "primitives/qtm3/cdio/tQTM3CDO_FIFOPrimitive.h"
#include "primitives/qtm3/dio/iQTM3CDOLineControl.h"
#include "primitives/qtm3/output/tQTM3OutputTimingControllerPrimitive.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"

namespace nVQTESSP100 {

class tQTM3CDOTimingControllerPrimitive final : public tQTM3OutputTimingControllerPrimitive,
                                                public iWatchdogExpiryTarget,
                                                public iQTM3CDOLineControl {
 public:
  VQ_OBJECT_CASTS(tQTM3CDOTimingControllerPrimitive, tQTM3OutputTimingControllerPrimitive)

  static constexpr const char* kCDOSource = "tQTM3CDOTimingControllerPrimitive";

  // As the base's, over the DO block's record, translator and FIFO; the
  // expiry state and the lines start clear.
  tQTM3CDOTimingControllerPrimitive(const tProductCapsRecord* caps, tOutTimerRecord* binding,
                                    tQTM3CDOTranslator* translator, tQTM3CDO_FIFOPrimitive* fifo,
                                    const tGUID* deviceGuid, tBusInterface* busInterface,
                                    nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status);
  ~tQTM3CDOTimingControllerPrimitive() override = default;

  // Refused while a pending expiry affects correlated-output lines; else
  // the base's start.
  void start(tStatus2& status) override;

  // iWatchdogExpiryTarget
  void expire(tStatus2& status) override;
  void clearExpiry(tStatus2& status) override;
  // Only the affected lines matter to correlated output.
  void setExpiryMasks(uint32_t affected, uint32_t driven, tStatus2& status) override;

  // iQTM3CDOLineControl
  void setCorrelatedLineMask(uint32_t lines) override { _correlatedLines.store(lines, std::memory_order_release); }
  void clearOutputFIFO(tStatus2& status) override;

  uint32_t correlatedLines() const { return _correlatedLines.load(std::memory_order_acquire); }
  uint32_t watchdogAffectedLines() const { return _affected.load(std::memory_order_acquire); }
  bool isExpired() const { return _expired.load(std::memory_order_acquire) != 0; }
  tQTM3CDO_FIFOPrimitive* cdoFIFO() const { return _cdoFIFO; }

 private:
  bool expiryMeetsLines() const { return (correlatedLines() & watchdogAffectedLines()) != 0; }

  std::atomic<uint32_t> _correlatedLines{0};
  std::atomic<uint32_t> _affected{0};
  std::atomic<uint32_t> _expired{0};
  tQTM3CDO_FIFOPrimitive* _cdoFIFO;
};

}  // namespace nVQTESSP100
