// What the output timing path calls when its interrupt sources fire: the
// event sinks that a FIFO, a timing controller's segment counter or its
// trigger-2 source hand an event to, and the observer of the number of
// samples the FIFO has taken.
//
// Both are called from interrupt dispatch, at DISPATCH level under the
// block bus's spin lock: an implementation must not wait, allocate pageable
// memory, or bind or unbind interrupt callbacks.
#pragma once

#include <cstdint>

class tStatus2;

namespace nVQTESSP100 {

class iOutputTimingEventSink {
 public:
  // The first look at the event, before it is counted as handled; the
  // answer is advisory (2: left to the second call).
  virtual uint32_t onInterrupt() = 0;
  // The event itself.
  virtual void onEvent() = 0;

 protected:
  ~iOutputTimingEventSink() = default;
};

class iSampleCountObserver {
 public:
  // The samples taken so far; the status is null when the caller has none
  // to give (interrupt dispatch).
  virtual void onSampleCount(const uint64_t& count, tStatus2* status) = 0;

 protected:
  ~iSampleCountObserver() = default;
};

}  // namespace nVQTESSP100
