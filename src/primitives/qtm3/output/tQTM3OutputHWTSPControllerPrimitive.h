// The base of the hardware-timed single-point output primitives of the
// bridge boards (the AO block's, the Garnet AO block's, the DO block's): the
// output timer paces the updates, the derived write stores one sample set
// per update straight into its block's data registers, and after each
// update the bridge's single-point controller waits for the status word the
// endpoint pushes into one status-push slot. The base holds the settings,
// that controller, the block's output timing controller and out-timer map,
// and the observers through which timer and FIFO events wake or abort a
// waiting writer; it tests each pushed word against two masks of out-timer
// status bits (late and overrun updates).
//
// Life: setSettings, commit, start, writes, stop, cleanup. The derived class
// supplies write and may extend commit and cleanup (calling the base's).
//
// Concurrency: the write runs on the stream's thread; the observers run from
// interrupt dispatch (DISPATCH level, under the block bus's spin lock) and
// from the notifier's error handling. They set the abort flags, which are
// atomic, and record a pending code, which a spin lock of its own guards
// against the writer taking it at the same time; recording allocates
// nothing, so it is safe at dispatch.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime.h"
#include "kernel/spinlock.h"
#include "primitives/output/iOutputTimingController.h"
#include "primitives/output/iOutputTimingEvents.h"
#include "primitives/qtm3/output/tOutputHWTSPSettingsData.h"
#include "qtm3/bridge/tLintelOutputHWTSPController.h"
#include "qtm3runtime/hardwareEvents.h"
#include "regmaps/qtm3/tOutTimer.h"
#include "stream/streams.h"
#include "support/moduleNew.h"
#include "support/status.h"

class tStatusPushMemoryManager;
class iSync;

namespace nVQTESSP100 {

class tQTM3OutputHWTSPControllerPrimitive : public iOutputStream {
 public:
  VQ_OBJECT_CASTS(tQTM3OutputHWTSPControllerPrimitive, iOutputStream)

  static constexpr const char* kSource = "tqtm3outputhwtspcontrollerprimitive";
  // Where the codes are raised that a supervisor or a peer compares against.
  static constexpr uint32_t kWriteModeLine = 152;
  static constexpr uint32_t kUnsupportedLine = 335;
  static constexpr uint32_t kArmLine = 190;
  static constexpr uint32_t kDisarmLine = 269;
  static constexpr uint32_t kPendingLine = 358;
  static constexpr uint32_t kHardwareEventLine = 451;
  static constexpr uint32_t kHardwareErrorLine = 465;
  // The late and overrun reports carry the bridge controller's place.
  static constexpr const char* kLateSource = "tLintelOutputHWTSPController";
  static constexpr uint32_t kLateWarningLine = 60;
  static constexpr uint32_t kLateErrorLine = 64;
  // The out-timer interrupt sources the two masks acknowledge.
  static constexpr uint32_t kMaskASource = 9;
  static constexpr uint32_t kMaskBSource = 13;
  // The sync object's parameters.
  static constexpr tSyncParameters kSyncParameters{1, 2, 12, 0};

  // For creation by class name: default settings only, no device; every
  // operation that needs the device refuses with kErrMissingObject.
  tQTM3OutputHWTSPControllerPrimitive();
  // The timing controller and the out-timer map are the block's, the
  // manager the bus's; none is owned. Opens the sync object and builds the
  // bridge controller over the slot. A failure leaves the member null with
  // the status set (and the object refusing as the default one does).
  tQTM3OutputHWTSPControllerPrimitive(iOutputTimingController* timing, tOutTimer* outTimer,
                                      tStatusPushMemoryManager* memory, uint32_t slot, tStatus2& status);
  ~tQTM3OutputHWTSPControllerPrimitive() override;
  tQTM3OutputHWTSPControllerPrimitive(const tQTM3OutputHWTSPControllerPrimitive&) = delete;
  tQTM3OutputHWTSPControllerPrimitive& operator=(const tQTM3OutputHWTSPControllerPrimitive&) = delete;

  // The stream's operations. write: updateCount sample sets from values
  // (the derived class's layout); the updates written. The second and
  // fourth arguments are the stream's and not read by the bridge boards'
  // writes.
  virtual uint32_t write(uint32_t updateCount, uint32_t streamArgument, const void* values, void* streamContext,
                         tStatus2& status) = 0;
  // The stream's second transfer operation:
  // kErrOutputStreamOperationUnsupported, result 0.
  virtual uint32_t transfer(uint32_t count, void* buffer, tStatus2& status);
  // Configures the bridge controller, switches the timer's trigger-2 and
  // FIFO events off, attaches the trigger-2 and FIFO observers (write mode
  // 0 only) and the hardware-event observer; the pending code is dropped
  // whatever happened.
  virtual void commit(tStatus2& status);
  // Detaches what commit attached.
  virtual void cleanup(tStatus2& status);
  // The generic steps as the supervisor's auto-controller names them: the
  // cleanup undoes a commit; arming is not offered (kErrUnsupported).
  void uncommit(tStatus2& status) { cleanup(status); }
  void arm(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, kArmLine); }
  void disarm(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, kDisarmLine); }

  // Copies the record; maps writeMode 0, 1, 2, 3 to the bridge's event,
  // spin, yield and (unconfigurable) 3; another mode: kErrUnsupported and
  // nothing taken. A list that fails to copy: kErrOutOfMemory.
  virtual void setSettings(const tOutputHWTSPSettingsData& settings, tStatus2& status);
  // Clears the abort flags and the late counter, fills and enables the
  // slot, out-timer 0x30 bits 10..11 and 4..5 := 2 (write mode 0) or 1,
  // and in write mode 0 the trigger-2 and FIFO events on.
  virtual void start(tStatus2& status);
  // The events off (write mode 0), 0x30's fields := 0, the slot disabled;
  // then the is-done observer is told.
  virtual void stop(tStatus2& status);

  // The bridge's pending status bits of the slot (its wait), then
  // checkErrors with them.
  void checkStatus(tStatus2& status);
  // The pending code merged into the status; then, for each mask whose bits
  // are in `bits`, the mask's source acknowledged and, past the late limit,
  // the late (mask A) or overrun (mask B) report: a warning when late
  // updates are allowed (not over a warning the status holds), else an
  // error.
  void checkErrors(uint32_t bits, tStatus2& status);

  // A cancel: the waiting writer wakes and the write ends
  // (kErrHWTSPWriteAborted unless an observer recorded an error).
  void requestCancel();
  // The supervisor's write timeout for the bridge's wait (ms).
  void setTimeout(uint32_t milliseconds);
  // Told at each stop; null clears it.
  void setIsDoneObserver(iSoftwareActionStreamWritable* observer) { _isDone = observer; }

  const tOutputHWTSPSettingsData& settings() const { return _settings; }
  tLintelOutputHWTSPController* bridgeController() const { return _bridge.get(); }
  iOutputTimingController* timingController() const { return _timing; }
  bool abortRequested() const { return _abort.load(std::memory_order_acquire) != 0; }
  int32_t pendingCode() const;
  uint32_t maskA() const { return _maskA; }
  uint32_t maskB() const { return _maskB; }
  // The observer faces, as the timing controller, the FIFO and the notifier
  // see them.
  iOutputTimingEventSink& trigger2Observer() { return _trigger2Observer; }
  iOutputTimingEventSink& fifoObserver() { return _fifoObserver; }
  nVQQTM3R100::iHardwareEventObserver& hardwareEventObserver() { return _eventObserver; }

 protected:
  // False (with kErrMissingObject) for an object without its device.
  bool usable(tStatus2& status) const;
  void setErrorMasks(uint32_t maskA, uint32_t maskB) {
    _maskA = maskA;
    _maskB = maskB;
  }
  // Read before every sample store and between updates.
  bool aborted() const { return _abort.load(std::memory_order_relaxed) != 0; }
  // One update's end as the derived writes run it: the pushed status word
  // (the bridge's wait; 0 on a failed status), the update counted in the
  // bridge's late counter, and checkErrors with the word.
  void finishUpdate(tStatus2& status);
  // The end of a write that wrote fewer updates than asked while the abort
  // flag was set: the pending error, or kErrHWTSPWriteAborted.
  void endAbortedWrite(uint32_t written, uint32_t asked, tStatus2& status);
  tOutTimer* outTimer() const { return _outTimer; }
  // False for a controller whose slot is shared and held from commit to
  // cleanup (the Garnet one): start and stop then leave the slot alone.
  virtual bool startsAndStopsSlot() const { return true; }
  bool eventMode() const { return _settings.writeMode == tOutputHWTSPSettingsData::kWriteModeEvent; }
  bool eventPathsOn() const { return _eventPaths; }

 private:
  class tWakeObserver final : public iOutputTimingEventSink {
   public:
    explicit tWakeObserver(tQTM3OutputHWTSPControllerPrimitive& owner) : _owner(owner) {}
    uint32_t onInterrupt() override { return 2; }
    void onEvent() override { _owner.wake(); }

   private:
    tQTM3OutputHWTSPControllerPrimitive& _owner;
  };
  class tEventObserver final : public nVQQTM3R100::iHardwareEventObserver {
   public:
    explicit tEventObserver(tQTM3OutputHWTSPControllerPrimitive& owner) : _owner(owner) {}
    void onHardwareEvent(int32_t code) override { _owner.abortWith(code, kHardwareEventLine); }
    void onHardwareError(int32_t code) override { _owner.abortWith(code, kHardwareErrorLine); }
    void onSegmentEvent() override {}

   private:
    tQTM3OutputHWTSPControllerPrimitive& _owner;
  };

  void wake();
  // Records the code by the merge rule (0 records nothing), then aborts.
  void abortWith(int32_t code, uint32_t line);
  // Takes the pending code and clears it (0 when none).
  int32_t takePending(uint32_t& line);
  void lateReport(int32_t warning, int32_t error, tStatus2& status) const;

  tOutputHWTSPSettingsData _settings;
  uint32_t _maskA = 0;
  uint32_t _maskB = 0;
  // The pending code and the line it was recorded at, under _pendingLock.
  mutable KSPIN_LOCK _pendingLock;
  int32_t _pendingCode = 0;
  uint32_t _pendingLine = 0;
  // Set with the code, cleared with it: the writer's look without the lock.
  std::atomic<uint32_t> _pendingSet{0};
  tOutTimer* _outTimer = nullptr;
  tModulePtr<tLintelOutputHWTSPController> _bridge;
  std::atomic<uint32_t> _abort{0};
  iSync* _sync = nullptr;
  iOutputTimingController* _timing = nullptr;
  iSoftwareActionStreamWritable* _isDone = nullptr;
  // Whether the last commit switched the timer and FIFO event paths on
  // (write mode 0); start, stop and cleanup follow it, not a later record.
  bool _eventPaths = false;
  tWakeObserver _trigger2Observer{*this};
  tWakeObserver _fifoObserver{*this};
  tEventObserver _eventObserver{*this};
};

}  // namespace nVQTESSP100
