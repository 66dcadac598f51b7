// The output path's hardware-event notifier: each output timing controller
// (local or remote) owns one. A stream component attaches one observer to
// it and then receives, as status codes: the FIFO errors of the block (the
// controller stopped first, except on boards whose bus cannot stop it from
// an event), the segment-counter events, and the board's PLL events and the
// errors the controller reports through its claim slots.
//
// Attach registers exactly what the controller's settings ask for at that
// moment and remembers it; detach undoes that, whatever the settings have
// become since. A refused attach leaves everything as it was.
#pragma once

#include <atomic>
#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "primitives/output/iOutputTimingController.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"
#include "support/statusCodes.h"

namespace nVQTESSP100 {

class tOutputHardwareEventNotifier final : public tModuleObject,
                                           public nVQQTM3R100::iHardwareEventNotifier,
                                           public nVQQTM3R100::iPLLObserver {
 public:
  static constexpr const char* kSource = "toutputhardwareeventnotifier";
  // What a FIFO event reports when the FIFO ran dry, and when neither the
  // FIFO nor the block flags a cause.
  static constexpr int32_t kFIFOUnderflowCode = kErrOutputFIFOUnderflow;
  static constexpr int32_t kUnexplainedFIFOEventCode = kErrHardwareTimeout;

  // The controller owns the notifier; the caps record is the board's. A
  // null controller leaves a notifier that refuses attaching with
  // kErrMissingObject.
  tOutputHardwareEventNotifier(iOutputTimingController* controller, const tProductCapsRecord* caps);
  ~tOutputHardwareEventNotifier() override = default;
  tOutputHardwareEventNotifier(const tOutputHardwareEventNotifier&) = delete;
  tOutputHardwareEventNotifier& operator=(const tOutputHardwareEventNotifier&) = delete;

  // One observer at a time: attaching while attached is refused
  // (kErrNotAllowed, from the controller's claim) and keeps the first. A null
  // observer gives kErrMissingObject. Neither may be called from interrupt
  // dispatch.
  void attachObserver(nVQQTM3R100::iHardwareEventObserver* observer, tStatus2& status) override;
  void detachObserver(tStatus2& status) override;

  // A PLL event (through the controller's PLL adapter, code 0) or an error
  // the controller reports through a claim slot: the status's code to the
  // observer.
  void onPLLEvent(tStatus2& status) override;

  nVQQTM3R100::iHardwareEventObserver* observer() const { return _observer.load(); }
  bool isAttached() const { return _claimed; }
  // The sinks registered at the FIFO and at the controller's segment unit.
  iOutputTimingEventSink& fifoSink() { return _fifoSink; }
  iOutputTimingEventSink& segmentSink() { return _segmentSink; }

 private:
  class tFIFOSink final : public iOutputTimingEventSink {
   public:
    explicit tFIFOSink(tOutputHardwareEventNotifier& owner) : _owner(owner) {}
    uint32_t onInterrupt() override { return 2; }
    void onEvent() override { _owner.onFIFOError(); }

   private:
    tOutputHardwareEventNotifier& _owner;
  };
  class tSegmentSink final : public iOutputTimingEventSink {
   public:
    explicit tSegmentSink(tOutputHardwareEventNotifier& owner) : _owner(owner) {}
    uint32_t onInterrupt() override { return 2; }
    void onEvent() override;

   private:
    tOutputHardwareEventNotifier& _owner;
  };

  // Runs from interrupt dispatch: every step on a status of its own.
  void onFIFOError();
  bool stopsOnEvent() const;

  iOutputTimingController* _controller;
  std::atomic<nVQQTM3R100::iHardwareEventObserver*> _observer{nullptr};
  const tProductCapsRecord* _caps;
  tFIFOSink _fifoSink{*this};
  tSegmentSink _segmentSink{*this};
  // What the attach registered.
  bool _claimed = false;
  bool _segmentAttached = false;
  iOutputFIFOPrimitive* _fifoAttached = nullptr;
};

}  // namespace nVQTESSP100
