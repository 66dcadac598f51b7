// Stream-module stand-in: the roles the stream module knows a primitive by.
// Each primitive fixes its own read or write signature at its call sites, so
// these interfaces carry only the role (found by class token) and the
// services the stream module itself offers to a read or a write: the
// scheduler that is told when the next read is due, the per-change scheduler
// action, and the observer of a read's time stamps.
#pragma once

#include <cstdint>

#include "framework/iPrimitiveSupervisor.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"
#include "stream/streamTime.h"

namespace nVQTEBQ100 {

class iInputStream : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iInputStream, tObject)
};

class iOutputStream : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iOutputStream, tObject)
};

// The timing object handed to a software-timed read: when the next read is
// due and the interval after it.
class iStreamScheduler {
 public:
  virtual void setDueTime(const tAbsTime128& due, tStatus2& status) = 0;
  virtual void setInterval(const tAbsTime128& interval, tStatus2& status) = 0;

 protected:
  ~iStreamScheduler() = default;
};

// Told of each change (or overflow) with the running count; may be called at
// dispatch level, so it must neither wait nor allocate.
class iSchedulerAction {
 public:
  virtual void notify(uint32_t count) = 0;
  // The task was armed (disarmed); an action that keeps no arming state ignores both.
  virtual void notifyArmed() {}
  virtual void notifyDisarmed() {}
  // Around the acquisition it counts: at its start and at its stop.
  virtual void start(tStatus2& status) { (void)status; }
  virtual void stop(tStatus2& status) { (void)status; }

 protected:
  ~iSchedulerAction() = default;
};

// Receives the time stamps of a finished read: its start and its end.
class iStreamTimeObserver {
 public:
  virtual void setStartTime(const tAbsTime128& time, tStatus2& status) = 0;
  virtual void setEndTime(const tAbsTime128& time, tStatus2& status) = 0;

 protected:
  ~iStreamTimeObserver() = default;
};

class iInputStreamPrimitiveSupervisor : public nVQWEG100::iPrimitiveSupervisor {
 public:
  // The stream the stream module reads from; null before the reservation.
  virtual iInputStream* getInputStream(tStatus2& status) = 0;
  VQ_OBJECT_CASTS(iInputStreamPrimitiveSupervisor, nVQWEG100::iPrimitiveSupervisor)
};

class iOutputStreamPrimitiveSupervisor : public nVQWEG100::iPrimitiveSupervisor {
 public:
  virtual iOutputStream* getOutputStream(tStatus2& status) = 0;
  VQ_OBJECT_CASTS(iOutputStreamPrimitiveSupervisor, nVQWEG100::iPrimitiveSupervisor)
};

}  // namespace nVQTEBQ100

namespace nVQWUX100 {

// A task's supervisor that owns a scheduler action other supervisors notify.
class iSchedulerActionSupervisor : public virtual tObject {
 public:
  virtual nVQTEBQ100::iSchedulerAction* getSchedulerAction(tStatus2& status) = 0;
  VQ_OBJECT_CASTS(iSchedulerActionSupervisor, tObject)
};

}  // namespace nVQWUX100

using nVQTEBQ100::iInputStream;
using nVQTEBQ100::iInputStreamPrimitiveSupervisor;
using nVQTEBQ100::iOutputStream;
using nVQTEBQ100::iOutputStreamPrimitiveSupervisor;
using nVQTEBQ100::iSchedulerAction;
using nVQTEBQ100::iStreamScheduler;
using nVQTEBQ100::iStreamTimeObserver;
using nVQWUX100::iSchedulerActionSupervisor;
