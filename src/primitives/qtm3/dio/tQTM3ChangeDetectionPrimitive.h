// Change detection on the static digital lines: the DI block watches port 0
// and the PFI lines for the rising and falling edges its masks enable
// (DI 0x10 and 0x14 for port 0, DI 0x18 for the PFI lines, rising in the low
// half and falling in the high half). On a change it latches the lines and
// sets DI 0x10 (read) bit 0; a second change before the acknowledge (DI
// 0x24 := 1) sets bit 1, the overflow (acknowledged by DI 0x24 := 2). With
// the DI interrupt, source 0 fires on a change and source 1 on an overflow.
//
// The primitive is an input stream of change samples: each read waits for
// changes in its wait mode and takes one sample per change through the
// sample reader the supervisor sets. Missed changes and overflows are no
// error; checkAndClearLoss reports them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "hob/sync.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "regmaps/qtm3/tDI.h"
#include "status/tStatus2.h"
#include "stream/streams.h"
#include "support/tEfficientTimer.h"

namespace nVQTESSP100 {

// The settings the change-detection supervisors hand over, in their
// 40-byte form.
struct tChangeDetectionSettings {
  uint32_t interruptsEnabled = 0;  // use the DI interrupts for the event wait
  uint32_t waitMode = 0;           // 0 event wait, 1 spin, 2 spin and yield, 3 sleep; above 3 as 0
  uint32_t pollInterval = 0;       // milliseconds between polls in mode 3
  uint32_t port0Rising = 0;
  uint32_t port0Falling = 0;
  uint16_t pfiRising = 0;
  uint16_t pfiFalling = 0;
  uint32_t sampleSize = 0;  // bytes
  uint32_t finite = 0;      // non-zero: stop after sampleLimit samples
  uint64_t sampleLimit = 0;
};
static_assert(sizeof(tChangeDetectionSettings) == 40);
static_assert(offsetof(tChangeDetectionSettings, pfiRising) == 20);
static_assert(offsetof(tChangeDetectionSettings, sampleLimit) == 32);

inline constexpr uint32_t kChangeWaitEvent = 0;
inline constexpr uint32_t kChangeWaitSpin = 1;
inline constexpr uint32_t kChangeWaitYield = 2;
inline constexpr uint32_t kChangeWaitSleep = 3;

// What reads one sample (the supervisor's readable primitive): `bytes`
// bytes into the destination.
class iChangeSampleReader {
 public:
  virtual uint32_t read(uint32_t position, void* destination, uint32_t bytes, uint32_t timeoutMilliseconds,
                        tStatus2& status) = 0;

 protected:
  ~iChangeSampleReader() = default;
};

// The interface and the settings; registered by name, never created.
class tQTM3ChangeDetectionPrimitive : public nVQTEBQ100::iInputStream {
 public:
  ~tQTM3ChangeDetectionPrimitive() override = default;
  tQTM3ChangeDetectionPrimitive(const tQTM3ChangeDetectionPrimitive&) = delete;
  tQTM3ChangeDetectionPrimitive& operator=(const tQTM3ChangeDetectionPrimitive&) = delete;

  // Up to `count` samples of the settings' size into the buffer, one per
  // change, within `timeout` milliseconds; each sample ANDed byte by byte
  // with the mask when one is given. The number of samples taken.
  virtual uint32_t read(uint32_t count, uint32_t timeoutMilliseconds, void* buffer, const uint8_t* mask,
                        nVQTEBQ100::iStreamTimeObserver* observer, tStatus2& status) = 0;
  // The stream's other read: change detection has none
  // (kErrStreamOperationUnsupported).
  virtual uint32_t readAvailable(tStatus2& status);
  // A copy, when the status is good and the record is not this one's.
  virtual void setSettings(const tChangeDetectionSettings& settings, tStatus2& status);
  virtual void commit(tStatus2& status) = 0;
  virtual void start(tStatus2& status) = 0;
  virtual void stop(tStatus2& status) = 0;
  virtual void uncommit(tStatus2& status) = 0;
  // 1 when a change was missed or overflowed since the last call (and both
  // marks are cleared, every change so far counted as consumed); else 0.
  virtual uint32_t checkAndClearLoss() = 0;
  // Ends a running read early, without an error; may come from any thread.
  virtual void abort(tStatus2& status) = 0;
  virtual void setSampleReader(iChangeSampleReader* reader, tStatus2& status) = 0;
  // kErrUnsupported: the DI block has no arm step.
  virtual void arm(tStatus2& status);
  virtual void disarm(tStatus2& status);

  const tChangeDetectionSettings& settings() const { return _settings; }

  // Filled by the programmable-I/O change-detection supervisor with the
  // action of its scheduler-action peer, null when it has none; told of
  // every change and overflow, and at start and stop.
  nVQTEBQ100::iSchedulerAction* schedulerAction = nullptr;

  VQ_OBJECT_CASTS(tQTM3ChangeDetectionPrimitive, nVQTEBQ100::iInputStream)

 protected:
  tQTM3ChangeDetectionPrimitive() = default;

  // One sample of `bytes` bytes from the reader into the destination, each
  // byte ANDed with the mask's when one is given; false (the status set)
  // when there is no reader (kErrNotAllowed at `source`) or it failed.
  static bool takeSampleFrom(iChangeSampleReader* reader, void* destination, uint32_t bytes, const uint8_t* mask,
                             const char* source, tStatus2& status);

  tChangeDetectionSettings _settings;
};

// Over the DI block and its interrupt dispatcher. An object created by name
// is unbound: it has no map, no dispatcher and no event, and every
// operation that needs the DI block (start, stop, read) answers
// kErrMissingObject; the others work on its own fields.
class tLintelQTM3ChangeDetectionPrimitive final : public tQTM3ChangeDetectionPrimitive {
 public:
  static constexpr uint32_t kChangeSource = 0;
  static constexpr uint32_t kOverflowSource = 1;
  static constexpr uint32_t kDefaultPollInterval = 100;

  tLintelQTM3ChangeDetectionPrimitive();
  // The map and the dispatcher are the board's, not owned. Opens the change
  // event; one that cannot be had gives the platform's code. A null map
  // leaves the object unbound.
  tLintelQTM3ChangeDetectionPrimitive(tDI* di, tQTM3DIInterruptDispatcher* dispatcher, tStatus2& status);
  // Unbinds the callbacks when bound and closes the event.
  ~tLintelQTM3ChangeDetectionPrimitive() override;

  uint32_t read(uint32_t count, uint32_t timeoutMilliseconds, void* buffer, const uint8_t* mask,
                nVQTEBQ100::iStreamTimeObserver* observer, tStatus2& status) override;
  // Wait mode, poll interval and sample size from the settings (a mode
  // above 3 taken as 0); the interrupts are used for an event wait that
  // asks for them, or whenever a scheduler action is to be told, and their
  // callbacks are bound then.
  void commit(tStatus2& status) override;
  // Counters and marks cleared (the overflow count kept), the scheduler
  // action started, the sources enabled when used, the edge masks written.
  void start(tStatus2& status) override;
  // The edge masks to 0, the sources disabled, the scheduler action
  // stopped and let go.
  void stop(tStatus2& status) override;
  // The callbacks unbound; wait mode and poll interval 0.
  void uncommit(tStatus2& status) override;
  uint32_t checkAndClearLoss() override;
  void abort(tStatus2& status) override;
  void setSampleReader(iChangeSampleReader* reader, tStatus2& status) override;

  bool isBound() const { return _di != nullptr && _event != nullptr; }
  bool interruptsUsed() const { return _interruptsUsed != 0; }
  uint32_t waitMode() const { return _waitMode; }
  uint32_t pollInterval() const { return _pollInterval; }
  uint32_t changeCount() const { return _changeCount.get(); }
  uint32_t overflowCount() const { return _overflowCount.get(); }
  uint32_t consumedCount() const { return _consumedCount.get(); }
  bool finished() const { return _finished != 0; }

  VQ_OBJECT_CASTS(tLintelQTM3ChangeDetectionPrimitive, tQTM3ChangeDetectionPrimitive)

 private:
  class tChangeCallback final : public iQTM3InterruptCallback {
   public:
    explicit tChangeCallback(tLintelQTM3ChangeDetectionPrimitive& owner) : _owner(owner) {}
    void onInterrupt() override { _owner.onChange(); }

   private:
    tLintelQTM3ChangeDetectionPrimitive& _owner;
  };
  class tOverflowCallback final : public iQTM3InterruptCallback {
   public:
    explicit tOverflowCallback(tLintelQTM3ChangeDetectionPrimitive& owner) : _owner(owner) {}
    void onInterrupt() override { _owner.onOverflow(); }

   private:
    tLintelQTM3ChangeDetectionPrimitive& _owner;
  };

  // At dispatch level: counters, the overflow mark and the event only.
  void onChange();
  void onOverflow();

  bool bound(tStatus2& status) const;
  void writeMasks(uint32_t port0Rising, uint32_t port0Falling, uint32_t pfi, tStatus2& status);
  void setSourcesEnabled(bool enable, tStatus2& status);
  void unbindCallbacks(tStatus2& status);
  // One sample into the destination; true when one was taken.
  bool takeSample(void* destination, const uint8_t* mask, tStatus2& status);
  bool waitForEvent(void* destination, const uint8_t* mask, tEfficientTimer& timer, tStatus2& status);
  bool poll(uint32_t mode, void* destination, const uint8_t* mask, tEfficientTimer& timer,
            tStatus2& status);
  void checkOverflow(tStatus2& status);

  tDI* _di = nullptr;
  tQTM3DIInterruptDispatcher* _dispatcher = nullptr;
  iChangeSampleReader* _reader = nullptr;
  tSyncAtomicU32 _changeCount;
  tSyncAtomicU32 _overflowCount;
  tSyncAtomicU32 _consumedCount;
  uint32_t _waitMode = 0;
  uint32_t _pollInterval = kDefaultPollInterval;
  // Written from dispatch and from other threads while a read looks at them.
  std::atomic<uint32_t> _abort{0};
  std::atomic<uint32_t> _missed{0};
  std::atomic<uint32_t> _overflow{0};
  uint32_t _sampleSize = 0;
  iSync* _event = nullptr;
  uint64_t _acquired = 0;
  uint32_t _finished = 0;
  uint32_t _interruptsUsed = 0;
  uint32_t _callbacksBound = 0;
  tChangeCallback _changeCallback{*this};
  tOverflowCallback _overflowCallback{*this};
};

}  // namespace nVQTESSP100
