// What every software-timed ("immediate") input transfer shares, local or
// remote: the transfer settings, the task's input timing controller it reads
// through, the abort that any hardware event of the timing path triggers
// while the transfer is committed, and the due time of the next read on a
// fixed interval from the read's start.
//
// Registered by name as abstract: the broker refuses to create or release
// one. A derived transfer fills `read`, calls `timedRead` before it reads,
// counts its samples into `_samplesRead` and sets `_finished` when a finite
// read reached its limit.
//
// Threads: the stream's thread runs every operation but `abort` and the
// observer's operations, which come from the supervisor's cancel and from
// interrupt dispatch; those only store the abort flag and code, which the
// read loop polls, so both are atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "primitives/input/iInputTimingInterfaces.h"
#include "primitives/input/inputSettingsData.h"
#include "qtm3runtime/hardwareEvents.h"
#include "stream/streams.h"

class tStatus2;

namespace nVQTESSP100 {

class tBaseInputImmediateTransferPrimitive : public nVQQTM3R100::iHardwareEventObserver, public iInputStream {
 public:
  VQ_OBJECT_CASTS(tBaseInputImmediateTransferPrimitive, iInputStream)

  static constexpr const char* kSource = "tBaseInputImmediateTransferPrimitive";
  static constexpr uint32_t kLineCommitNoReader = 71;
  static constexpr uint32_t kLineCommitNoNotifier = 82;
  static constexpr uint32_t kLineArm = 94;
  static constexpr uint32_t kLineDisarm = 126;
  static constexpr uint32_t kLineUncommitNoReader = 140;
  static constexpr uint32_t kLineUncommitNoNotifier = 148;
  static constexpr uint32_t kLineFinished = 193;
  static constexpr uint32_t kLineOverwrite = 228;

  ~tBaseInputImmediateTransferPrimitive() override = default;
  tBaseInputImmediateTransferPrimitive(const tBaseInputImmediateTransferPrimitive&) = delete;
  tBaseInputImmediateTransferPrimitive& operator=(const tBaseInputImmediateTransferPrimitive&) = delete;

  // The input stream's operations, in the stream module's order; the
  // supervisor's auto-controller maps codes 1, 4100, 2, 3, 4101, 4 and the
  // cancel onto commit .. abort.
  //
  // Up to `count` scans into `buffer` (at most `bufferBytes` bytes), waiting
  // at most `timeout` (0xFFFFFFFF: no limit); the scans read.
  virtual uint32_t read(uint32_t count, uint32_t timeout, void* buffer, size_t bufferBytes,
                        iStreamScheduler* scheduler, tStatus2& status) = 0;
  // kErrInputOverwrite: an immediate read never overwrites.
  virtual void reportOverwrite(tStatus2& status);
  virtual void setSettings(const tInputImmediateTransferSettingsData& settings);
  // Clears the abort and its code and observes the reader's notifier. No
  // reader or no notifier: kErrMissingObject.
  virtual void commit(tStatus2& status);
  virtual void arm(tStatus2& status);  // kErrUnsupported
  // A new schedule: the next timed read takes a fresh start time.
  virtual void start(tStatus2& status);
  virtual void stop(tStatus2& status);
  virtual void disarm(tStatus2& status);  // kErrUnsupported
  // Stops observing the reader's notifier (kErrMissingObject without one).
  virtual void uncommit(tStatus2& status);
  virtual void abort(tStatus2& status);
  virtual void setReader(iInputTimingControllerPrimitive* reader);

  // iHardwareEventObserver: an event records its code and aborts; it never
  // fails.
  void onHardwareEvent(int32_t code) override;
  void onHardwareError(int32_t code) override;
  void onSegmentEvent() override {}

  // Tells the scheduler when the read of `count` scans is due: with `timed`
  // set, start + interval x samples read so far (the start taken at the
  // first timed read after `start`), with the interval after it; otherwise
  // now, and no interval. A finite read that already finished:
  // kErrReadAfterFinished. Nothing for count 0 or without a scheduler.
  void timedRead(uint32_t count, iStreamScheduler* scheduler, tStatus2& status);

  const tInputImmediateTransferSettingsData& settings() const { return _settings; }
  iInputTimingControllerPrimitive* reader() const { return _reader; }
  bool aborted() const { return _abort.load(std::memory_order_acquire) != 0; }
  int32_t abortCode() const { return _abortCode.load(std::memory_order_acquire); }
  const tAbsTime128& scheduleStart() const { return _scheduleStart; }
  uint64_t samplesRead() const { return _samplesRead; }
  bool finished() const { return _finished != 0; }

 protected:
  tBaseInputImmediateTransferPrimitive() = default;

  // The notifier of the reader, or null (with kErrMissingObject at `line`
  // for the missing one).
  nVQQTM3R100::iHardwareEventNotifier* notifierOf(uint32_t readerLine, uint32_t notifierLine, tStatus2& status);

  tInputImmediateTransferSettingsData _settings;
  iInputTimingControllerPrimitive* _reader = nullptr;
  // Written by abort and by the hardware event (the code before the flag),
  // polled by the read loop.
  std::atomic<uint32_t> _abort{0};
  tAbsTime128 _scheduleStart;  // zero: not started
  uint32_t _finished = 0;
  uint64_t _samplesRead = 0;
  std::atomic<int32_t> _abortCode{0};
};

}  // namespace nVQTESSP100
