// The transfer primitive of a bulk input task on a USB board. The bytes move
// through the task's transfer coordinator; this primitive decides when the
// run is over (the timing controller's source-9 event, the first hardware
// error its notifier reports, or stop) and tells the coordinator exactly
// once per run, with the completion status. In completion mode 2 it also
// owes the task one is-done action per run.
//
// The event context and the control codes race: the decision (what to
// report, whether the is-done action is still owed) is made under the lock;
// the calls out (transferComplete, the action stream's write) come after it
// is given back, so a slow coordinator never holds up the device's events.
#pragma once

#include <cstdint>

#include "braid/bulk/tBulkCompletion.h"
#include "dmacoordination/transferCoordinator.h"
#include "framework/runtime.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "qtm3runtime/hardwareEvents.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidInputBulkTransferPrimitive final : public tModuleObject,
                                               public iInputTimingEventSink,
                                               public nVQQTM3R100::iHardwareEventObserver {
 public:
  static constexpr const char* kSource = "tBraidInputBulkTransferPrimitive";
  static constexpr uint32_t kCompleteOnSource9 = 2;
  static constexpr uint32_t kDoneSource = 1;
  static constexpr uint32_t kNoEndpoint = 0xFFFFFFFF;

  tBraidInputBulkTransferPrimitive() = default;
  ~tBraidInputBulkTransferPrimitive() override = default;
  tBraidInputBulkTransferPrimitive(const tBraidInputBulkTransferPrimitive&) = delete;
  tBraidInputBulkTransferPrimitive& operator=(const tBraidInputBulkTransferPrimitive&) = delete;

  void setSettings(uint32_t completionMode, uint32_t secondWord, tStatus2& status);
  // Attaches to the controller's source-9 event (mode 2, with the stream
  // told of the done source) and to its notifier. Everything is checked
  // first, so a refusal leaves nothing attached: no controller or notifier,
  // or no action stream in mode 2, is kErrMissingObject.
  void commit(tStatus2& status);
  // Opens a run: nothing completed, no status recorded, is-done owed in mode 2.
  void arm(tStatus2& status);
  void start(tStatus2&) {}
  // Completes the run unless it already is: in mode 2 before the source-9
  // event, with kWarnStoppedBeforeFinished unless a code was recorded.
  void stop(tStatus2& status);
  void disarm(tStatus2&) {}
  void uncommit(tStatus2& status);

  void setCompletionTarget(iTransferCoordinator* target) { _target = target; }
  void setTimingController(iInputTimingControllerPrimitive* controller) { _controller = controller; }
  void setActionStream(iSoftwareActionStreamWritable* stream) { _stream = stream; }
  // Tells the controller's FIFO which endpoint it feeds (kNoEndpoint: none).
  // No controller, or a FIFO that is not the device's: kErrMissingObject.
  void setEndpoint(uint32_t endpoint, tStatus2& status);

  uint32_t completionMode() const { return _mode; }
  iTransferCoordinator* completionTarget() const { return _target; }
  iInputTimingControllerPrimitive* timingController() const { return _controller; }

  // Source-9 sink (the device's event context).
  uint32_t onInterrupt() override { return 2; }
  void onEvent() override { completeFromDevice(0); }
  // Hardware-event observer (the notifier's context): a non-zero code
  // becomes the completion status, if it is the run's first.
  void onHardwareEvent(int32_t code) override { completeFromDevice(code); }
  void onHardwareError(int32_t code) override { completeFromDevice(code); }
  void onSegmentEvent() override { completeFromDevice(0); }

 private:
  // Completes the run (if it is not yet) and writes the is-done action (if
  // it is still owed).
  void complete(int32_t code, bool stopping, tStatus2& status);
  void completeFromDevice(int32_t code) {
    tStatus2 dropped;
    complete(code, false, dropped);
  }

  uint32_t _mode = kCompleteOnSource9;
  uint32_t _secondWord = 0;
  iInputTimingControllerPrimitive* _controller = nullptr;
  iTransferCoordinator* _target = nullptr;
  iSoftwareActionStreamWritable* _stream = nullptr;
  tBulkCompletion _completion;
  // Guarded by the completion's lock.
  bool _isDonePending = false;
};

}  // namespace nVQTESSP100
