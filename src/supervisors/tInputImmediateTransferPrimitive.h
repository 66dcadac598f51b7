// The local software-timed ("immediate") input transfer: the stream module
// asks for a number of scans, and the transfer reads them sample by sample
// from the acquisition block's FIFO through the task's input timing
// controller, waiting on an empty FIFO in one of three ways:
//
//   wait mode 0  on the timing event (block source 13 of the controller),
//                once per scan, for the read's remaining time
//   wait mode 1  by polling the FIFO's empty flag
//   wait mode 2  by polling and yielding the thread between polls
//
// An empty FIFO never uses up a sample's place: the sample is read again
// until it comes, the read's time is up or the task is aborted, so a scan
// is either whole or not counted.
//
// Threads: `read` runs in the stream's thread; `abort` and the event sink
// come from other threads or interrupt dispatch and only set the abort flag
// and signal the event.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "hob/sync.h"
#include "primitives/input/tBaseInputImmediateTransferPrimitive.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

// Makes and deletes the transfer primitives of one kind; the supervisor
// finds it by the class name its settings carry.
class iInputImmediateTransferPrimitiveFactory : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iInputImmediateTransferPrimitiveFactory, tObject)
  virtual tBaseInputImmediateTransferPrimitive* createPrimitive(tStatus2& status) = 0;
  // Deletes it (a null one too) and nulls the pointer.
  virtual void destroyPrimitive(tBaseInputImmediateTransferPrimitive*& primitive) = 0;
};

}  // namespace nVQTESSP100

namespace nVQTESSL100 {

using nVQTESSP100::iInputImmediateTransferPrimitiveFactory;
using nVQTESSP100::tBaseInputImmediateTransferPrimitive;

class tInputImmediateTransferPrimitive final : public tBaseInputImmediateTransferPrimitive {
 public:
  VQ_OBJECT_CASTS(tInputImmediateTransferPrimitive, tBaseInputImmediateTransferPrimitive)

  static constexpr const char* kSource = "tInputImmediateTransferPrimitive";
  static constexpr uint32_t kLineBadWaitMode = 77;
  static constexpr uint32_t kLineBadSampleWidth = 79;
  static constexpr uint32_t kLineCountTooLarge = 212;
  static constexpr uint32_t kLineAbortCode = 225;
  static constexpr uint32_t kLineAborted = 229;
  static constexpr uint32_t kLineTimedOut = 241;
  static constexpr uint32_t kLineEventTimedOut = 354;
  static constexpr uint32_t kNoTimeout = 0xFFFFFFFF;

  enum class tWaiter : uint8_t { kNone, kEvent, kPoll, kYield };

  tInputImmediateTransferPrimitive();
  ~tInputImmediateTransferPrimitive() override;

  // Up to `count` scans of samplesPerScan samples of bytesPerSample bytes
  // each into `buffer` (`bufferBytes` must hold them all: kErrValueTooLarge
  // otherwise, nothing read). Returns the whole scans read. Aborted: the
  // hardware event's code, or kErrInputReadAborted. Out of time with scans
  // missing: the reader is stopped, disarmed, its FIFO cleared and re-armed,
  // and kErrInputReadTimedOut.
  uint32_t read(uint32_t count, uint32_t timeout, void* buffer, size_t bufferBytes, iStreamScheduler* scheduler,
                tStatus2& status) override;
  // A sample width other than 2 or 4 bytes (kErrIndexOutOfRange), or a wait
  // mode outside 0 to 2 (kErrIndexOutOfRange), is refused before anything
  // is attached. Wait mode 0 without its event: kErrOutOfMemory.
  void commit(tStatus2& status) override;
  void uncommit(tStatus2& status) override;
  // Never fails: sets the abort flag and wakes a read waiting on the event.
  void abort(tStatus2& status) override;
  void setReader(nVQTESSP100::iInputTimingControllerPrimitive* reader) override;

  nVQTESSP100::iInputFIFOPrimitive* fifo() const { return _fifo; }
  tWaiter waiter() const { return _waiter; }
  bool hasEvent() const { return _event != nullptr; }
  nVQTESSP100::iInputTimingEventSink* eventSink() { return &_sink; }

 private:
  // The event waiter's part that the controller calls from dispatch.
  class tSink final : public nVQTESSP100::iInputTimingEventSink {
   public:
    explicit tSink(tInputImmediateTransferPrimitive& owner) : _owner(owner) {}
    uint32_t onInterrupt() override { return 2; }
    void onEvent() override;

   private:
    tInputImmediateTransferPrimitive& _owner;
  };

  void prepareWait();
  void waitForSample(uint64_t remainingMilliseconds, tStatus2& status);

  nVQTESSP100::iInputFIFOPrimitive* _fifo = nullptr;
  tWaiter _waiter = tWaiter::kNone;
  iSync* _event = nullptr;
  uint32_t _waited = 0;
  // The event wait of this read ran out (the timer's padding may not have).
  bool _eventTimedOut = false;
  tSink _sink{*this};
};

// The factory of local transfers.
class tInputImmediateTransferPrimitiveFactory final : public iInputImmediateTransferPrimitiveFactory {
 public:
  VQ_OBJECT_CASTS(tInputImmediateTransferPrimitiveFactory, iInputImmediateTransferPrimitiveFactory)
  // kErrOutOfMemory when it, or its event, cannot be made.
  tBaseInputImmediateTransferPrimitive* createPrimitive(tStatus2& status) override;
  void destroyPrimitive(tBaseInputImmediateTransferPrimitive*& primitive) override;
};

}  // namespace nVQTESSL100
