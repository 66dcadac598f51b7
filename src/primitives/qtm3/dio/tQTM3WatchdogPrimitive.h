// The static-digital module's watchdog primitive over the board's watchdog
// hardware: a thin front that refuses to switch the watchdog while an
// expiry is pending and keeps the timer's parameter and armed state under a
// lock of its own (the other operations rely on the supervisor calling them
// one at a time). It is also the owner the watchdog interrupt handler
// rearms the hardware through after an expiry.
#pragma once

#include <cstdint>

#include "hob/sync.h"
#include "primitives/qtm3/dio/tQTM3WatchdogHardware.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "staticdigital/iWatchdogPrim.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3WatchdogPrimitive final : public tModuleObject, public nVQKAZ000::iWatchdogPrim, public iQTM3WatchdogOwner {
 public:
  // What the timer parameter is until it is set: no parameter the hardware
  // takes.
  static constexpr uint32_t kNoTimerParameter = 0xFFFFFFFFu;

  // The hardware is the board's, not owned. Opens the lock while the status
  // is good; no register access. A null hardware gives kErrMissingObject,
  // and so does every operation of a primitive without hardware or lock.
  tQTM3WatchdogPrimitive(iWatchdogHardware* hardware, tStatus2& status);
  // Closes the lock and resets the hardware's state (its errors dropped).
  ~tQTM3WatchdogPrimitive() override;
  tQTM3WatchdogPrimitive(const tQTM3WatchdogPrimitive&) = delete;
  tQTM3WatchdogPrimitive& operator=(const tQTM3WatchdogPrimitive&) = delete;

  // Set by the digital I/O bundle once the handler exists; null until then.
  void setInterruptHandler(nVQKAZ000::iWatchdogInterruptHandler* handler) { _handler = handler; }

  // Without a handler kErrMissingObject. While the handler reports an
  // expiry, nothing changes and that answer is returned; else 0.
  uint32_t setEnabled(uint32_t enable, tStatus2& status) override;
  uint32_t setTimeout(uint32_t count, tStatus2& status) override;
  void writeExpiryStates(const tWatchdogExpiryEntry* table, uint32_t entryCount, tStatus2& status) override;
  uint32_t service(tStatus2& status) override;
  // Also the handler's rearm step.
  void resetState(tStatus2& status) override;
  // The handler's answer; without a handler kErrMissingObject and 0.
  uint32_t isExpired(tStatus2& status) override;
  // Under the lock; when armed the hardware's timer is started with it.
  void setTimerParameter(uint32_t parameter, tStatus2& status) override;
  // Under the lock: the hardware's timer started with the parameter, then
  // armed. A parameter the hardware does not take (none set yet, or above
  // 7) starts no timer, so arming is refused with kErrNotAllowed and the
  // primitive stays disarmed.
  void arm(tStatus2& status) override;
  // Under the lock: the hardware's timer stopped, then disarmed.
  void disarm(tStatus2& status) override;
  // Disabled (unless an expiry is pending), stopped, disarmed, reset, and an
  // all-clear expiry table of the hardware's group count written. A table
  // that cannot be had gives kErrOutOfMemory before any register access.
  void reset(tStatus2& status) override;

  bool isArmed() const { return _armed != 0; }
  uint32_t timerParameter() const { return _timerParameter; }

 private:
  bool usable(tStatus2& status) const;

  iWatchdogHardware* _hardware;
  uint32_t _timerParameter = kNoTimerParameter;
  iSync* _lock = nullptr;
  uint32_t _armed = 0;
  nVQKAZ000::iWatchdogInterruptHandler* _handler = nullptr;
};

}  // namespace nVQTESSP100
