// The transfer primitive of a bulk output task on a USB board. The task's
// transfer coordinator moves the samples to the device's endpoint; this
// primitive switches the device FIFO's transfers on at arm and off again
// (at start once the coordinator reports the first data moved, when the
// task asks to wait for it, else at disarm), and tells the coordinator
// exactly once per run how the run ended: at stop, or on the first error
// the output timing controller or its notifier reports.
#pragma once

#include <cstdint>

#include "braid/bulk/tBulkCompletion.h"
#include "dmacoordination/transferCoordinator.h"
#include "hob/sync.h"
#include "primitives/output/iOutputTimingController.h"
#include "qtm3runtime/hardwareEvents.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

// The five words of the output bulk settings that the primitive takes, in
// their record order.
struct tBulkOutputTransferWords {
  // 0: a stop before the controller's segment event reports
  // kWarnStoppedBeforeFinished.
  int32_t stopWarning = 0;
  // Non-zero: start waits for the coordinator's first data-moved report.
  uint32_t waitForData = 0;
  int32_t word2 = 1;  // carried
  // 0: the hardware's kErrOutTimerStartTimeout is reported as
  // kErrBulkOutputUnderflow.
  uint32_t keepHardwareCode = 0;
  uint32_t word4 = 0;  // carried
};

class tBraidOutputBulkTransferPrimitive final : public tModuleObject,
                                                public nVQQTM3R100::iHardwareEventObserver,
                                                public nVQQTM3R100::iPLLObserver,
                                                public iCoordinatorDataMovementCompleteObserver {
 public:
  static constexpr const char* kSource = "tBraidOutputBulkTransferPrimitive";
  static constexpr uint32_t kNoEndpoint = 0xFFFFFFFF;
  // How long start waits for the first data (milliseconds).
  static constexpr uint32_t kDataWait = 10000;

  tBraidOutputBulkTransferPrimitive();
  ~tBraidOutputBulkTransferPrimitive() override;
  tBraidOutputBulkTransferPrimitive(const tBraidOutputBulkTransferPrimitive&) = delete;
  tBraidOutputBulkTransferPrimitive& operator=(const tBraidOutputBulkTransferPrimitive&) = delete;

  void setSettings(const tBulkOutputTransferWords& words, tStatus2& status);
  // Registers for the coordinator's data-moved report (when start waits for
  // it) and attaches to the controller's notifier. Checked first, so a
  // refusal leaves nothing registered: no controller or notifier, or no
  // coordinator when start is to wait, is kErrMissingObject; no data-moved
  // event, kErrOutOfMemory.
  void commit(tStatus2& status);
  // A new run: nothing recorded, no data-moved report left from an earlier
  // run, the device FIFO's transfers on.
  void arm(tStatus2& status);
  // Waits for the first data when asked to (kErrTimeout when it does not
  // come; the transfers are switched off either way), then claims the
  // controller's first reporter slot.
  void start(tStatus2& status);
  void stop(tStatus2& status);
  void disarm(tStatus2& status);
  void uncommit(tStatus2& status);

  void setCompletionTarget(iTransferCoordinator* target) { _target = target; }
  void setTimingController(iOutputTimingController* controller) { _controller = controller; }
  // The controller's FIFO is told which endpoint feeds it (kNoEndpoint: none).
  void setEndpoint(uint32_t endpoint, tStatus2& status);

  const tBulkOutputTransferWords& words() const { return _words; }
  iTransferCoordinator* completionTarget() const { return _target; }
  iOutputTimingController* timingController() const { return _controller; }

  // The error reporter in the controller's first slot.
  void onPLLEvent(tStatus2& status) override { completeFromDevice(status.getCode()); }
  // The notifier's observer.
  void onHardwareEvent(int32_t code) override;
  void onHardwareError(int32_t code) override { completeFromDevice(code); }
  void onSegmentEvent() override { completeFromDevice(0); }
  // The coordinator's report: it does not complete the run.
  void onDataMovementComplete() override;

 private:
  iOutputFIFOPrimitive* fifo(tStatus2& status);
  void completeFromDevice(int32_t code);

  tBulkOutputTransferWords _words;
  iOutputTimingController* _controller = nullptr;
  iTransferCoordinator* _target = nullptr;
  tBulkCompletion _completion;
  iSync* _dataMoved = nullptr;
};

}  // namespace nVQTESSP100
