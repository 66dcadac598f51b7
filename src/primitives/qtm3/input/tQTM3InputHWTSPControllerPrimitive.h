// Hardware-timed single-point input on a QTM3 acquisition block, as the
// framework's input stream sees it: the primitive owns the bus-level
// single-point controller (ring, stream circuit, sequence checks), sets it up
// from the single-point settings, reads one record per sample clock with a
// software schedule of due times, and ties itself to the block's input
// timing controller: its source-12 observer (when the counter wait is the
// event), the in-timer line configuration, and the hardware-event observer
// of the controller's notifier.
//
// Registered by name; created by the broker it has neither bus controller
// nor timing controller. The AI subsystems and the correlated-DIO bundle
// build it with the full constructor; a derived controller (the Quartz one)
// takes its extras in its own constructor and may replace every stream
// operation.
//
// Threads: the stream's thread runs configure, commit .. uncommit and read.
// abort, the hardware-event operations and the sink's onEvent come from the
// supervisor's cancel and from interrupt dispatch; they only store the
// abort flag and event code (atomic, polled by the read) and signal events.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/runtime.h"
#include "hob/sync.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "primitives/input/inputSettingsData.h"
#include "qtm3/bridge/tLintelInputHWTSPController.h"
#include "qtm3runtime/hardwareEvents.h"
#include "stream/streams.h"
#include "support/moduleNew.h"

class tLintelDMAChannel;
class tStatusPushMemoryManager;
class tStreamCircuitRegMap;

namespace nVQTESSP100 {

class tQTM3InputHWTSPControllerPrimitive : public tModuleObject,
                                           public iInputStream,
                                           public iInputTimingEventSink,
                                           public nVQQTM3R100::iHardwareEventObserver {
 public:
  VQ_OBJECT_CASTS(tQTM3InputHWTSPControllerPrimitive, iInputStream)
  // Dispatch reaches into the primitive: it lives in non-paged memory.
  using tModuleObject::operator new;
  using tModuleObject::operator delete;

  static constexpr const char* kSource = "tQTM3InputHWTSPControllerPrimitive";
  static constexpr uint32_t kLineMissingController = 63;
  static constexpr uint32_t kLineCopyMode = 202;
  static constexpr uint32_t kLineCompareMode = 223;
  static constexpr uint32_t kLineArm = 292;
  static constexpr uint32_t kLineDisarm = 353;
  static constexpr uint32_t kLineShortAfterEvent = 470;
  static constexpr uint32_t kLineShortAfterAbort = 475;
  static constexpr uint32_t kLineShortTimedOut = 480;
  static constexpr uint32_t kLineShort = 484;
  static constexpr uint32_t kLineOverwrite = 516;
  static constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;

  // For the broker: nothing to run on.
  tQTM3InputHWTSPControllerPrimitive();
  // None of the pointers is owned. A missing line configuration or timing
  // controller: kErrMissingObject; a wait event that cannot be opened:
  // kErrOutOfMemory. `sglPageSize` and `transferGranule` go to the bus
  // controller, which reports its own failures (it is then not kept).
  tQTM3InputHWTSPControllerPrimitive(tStatusPushMemoryManager* statusPush, uint32_t pushIndex,
                                     tStreamCircuitRegMap* circuit, tLintelDMAChannel* channel, uint32_t sglPageSize,
                                     uint32_t transferGranule, iInputTimerLineConfig* lineConfig,
                                     iInputTimingControllerPrimitive* timingController, iHWTSPErrorResolver* resolver,
                                     tDMAMemoryAllocator* dmaProvider, tStatus2& status);
  ~tQTM3InputHWTSPControllerPrimitive() override;
  tQTM3InputHWTSPControllerPrimitive(const tQTM3InputHWTSPControllerPrimitive&) = delete;
  tQTM3InputHWTSPControllerPrimitive& operator=(const tQTM3InputHWTSPControllerPrimitive&) = delete;

  // The supervisor's: the settings into the bus controller's fields. A
  // copy or compare mode above 3: kErrUnsupported, that field unchanged.
  void configure(const tInputHWTSPSettingsData& settings, tStatus2& status);
  // The supervisor's unbind: the bus controller has no ring any more.
  void unbindStream(tStatus2& status);
  // Told of the stream's end at stop; not owned, null for none.
  void setStreamDoneTarget(iSoftwareActionStreamWritable* target) { _streamDoneTarget = target; }

  // The input stream's operations, in the stream module's order.
  //
  // Up to `count` records into `buffer` (at most `bufferBytes` bytes), each
  // waited for at most what is left of `timeout` ms (kNoTimeout: no limit);
  // the records read. A short read reports why: the hardware event's code,
  // kErrInputReadAborted, kErrHWTSPWaitTimedOut or kErrNotAllowed.
  virtual uint32_t read(uint32_t count, uint32_t timeout, void* buffer, size_t bufferBytes,
                        iStreamScheduler* scheduler, tStatus2& status);
  virtual void reportOverwrite(tStatus2& status);  // kErrInputOverwrite
  virtual void commit(tStatus2& status);
  virtual void arm(tStatus2& status);  // kErrUnsupported
  virtual void start(tStatus2& status);
  virtual void stop(tStatus2& status);
  virtual void disarm(tStatus2& status);  // kErrUnsupported
  virtual void uncommit(tStatus2& status);
  // Ends every pending wait: the read returns what it has.
  virtual void abort(tStatus2& status);

  // iInputTimingEventSink (source 12): the record's sample clock.
  uint32_t onInterrupt() override { return 2; }
  void onEvent() override;
  // iHardwareEventObserver. A FIFO overflow or timer error reaches a read as
  // a missed sample.
  void onHardwareEvent(int32_t code) override;
  void onHardwareError(int32_t code) override;
  void onSegmentEvent() override {}

  const tInputHWTSPSettingsData& settings() const { return _settings; }
  tLintelInputHWTSPController* busController() const { return _busController.get(); }
  bool aborted() const { return _abort.load(std::memory_order_acquire) != 0; }
  int32_t eventCode() const { return _eventCode.load(std::memory_order_acquire); }
  const tAbsTime128& scheduleTime() const { return _scheduleTime; }
  iSync* waitEvent() const { return _waitEvent; }

 protected:
  // The bus controller's wait routine for a settings mode (0 -> event,
  // 1 -> spin, 2 -> yield, 3 -> 3, which the bus controller refuses at its
  // configure); false for a mode above 3.
  static bool busWaitMode(int32_t mode, uint32_t& busMode);
  // The records one read can hold in `bufferBytes`.
  uint32_t recordBytes() const { return _settings.samplesPerRecord * _settings.sampleBytes; }
  // True (reported) when the primitive has nothing to run on.
  bool unbuilt(tStatus2& status) const;

  tInputHWTSPSettingsData _settings;
  tModulePtr<tLintelInputHWTSPController> _busController;
  std::atomic<uint32_t> _abort{0};
  uint32_t _firstRead = 1;
  tAbsTime128 _scheduleTime;
  iInputTimerLineConfig* _lineConfig = nullptr;
  iInputTimingControllerPrimitive* _timingController = nullptr;
  iSync* _waitEvent = nullptr;
  std::atomic<int32_t> _eventCode{0};
  iSoftwareActionStreamWritable* _streamDoneTarget = nullptr;
};

}  // namespace nVQTESSP100
