// The input path's hardware-event notifier: one per input timing
// controller. It turns FIFO events of the block's input FIFO, in-timer
// source 14 and block source 8 (through three sinks it registers at
// attach), and PLL events (through the controller's adapter) into calls of
// the one attached observer with a status code. Before a block event is
// reported the controller is stopped, except on boards whose bus kind is 4
// (USB) or 9, where the device stops itself.
//
// The observer is read in interrupt dispatch without a lock: attach before
// arming, detach after disarming. Nothing an event does can leave an error
// behind: its steps run on scratch statuses that are dropped.
#pragma once

#include <atomic>
#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tInputHardwareEventNotifier final : public tModuleObject,
                                          public nVQQTM3R100::iHardwareEventNotifier,
                                          public nVQQTM3R100::iPLLObserver {
 public:
  static constexpr const char* kSource = "tinputhardwareeventnotifier";
  static constexpr uint32_t kUSBBus = 4;
  static constexpr uint32_t kSelfStoppingBus = 9;

  // Neither is owned; it touches no hardware and cannot fail. The local and
  // the remote controllers both serve it through their main interface.
  tInputHardwareEventNotifier(iInputTimingControllerPrimitive* controller, const tProductCapsRecord* product)
      : _controller(controller), _product(product) {}
  ~tInputHardwareEventNotifier() override = default;
  tInputHardwareEventNotifier(const tInputHardwareEventNotifier&) = delete;
  tInputHardwareEventNotifier& operator=(const tInputHardwareEventNotifier&) = delete;

  void attachObserver(nVQQTM3R100::iHardwareEventObserver* observer, tStatus2& status) override;
  void detachObserver(tStatus2& status) override;
  // From the controller's PLL adapter, with a fresh status.
  void onPLLEvent(tStatus2& status) override;

  nVQQTM3R100::iHardwareEventObserver* observer() const { return _observer.load(); }
  iInputTimingEventSink& fifoSink() { return _fifoSink; }
  iInputTimingEventSink& source14Sink() { return _source14Sink; }
  iInputTimingEventSink& blockSource8Sink() { return _blockSource8Sink; }

 private:
  enum class tKind : uint8_t { fifo, source14, blockSource8 };
  class tSink final : public iInputTimingEventSink {
   public:
    tSink(tInputHardwareEventNotifier& owner, tKind kind) : _owner(owner), _kind(kind) {}
    uint32_t onInterrupt() override { return 2; }
    void onEvent() override { _owner.onSinkEvent(_kind); }

   private:
    tInputHardwareEventNotifier& _owner;
    tKind _kind;
  };

  void onSinkEvent(tKind kind);
  void report(int32_t code);

  tSink _fifoSink{*this, tKind::fifo};
  tSink _source14Sink{*this, tKind::source14};
  tSink _blockSource8Sink{*this, tKind::blockSource8};
  iInputTimingControllerPrimitive* _controller;
  std::atomic<nVQQTM3R100::iHardwareEventObserver*> _observer{nullptr};
  const tProductCapsRecord* _product;
};

}  // namespace nVQTESSP100
