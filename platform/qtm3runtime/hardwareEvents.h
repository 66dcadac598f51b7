// QTM3 runtime stand-in: how the timing paths report hardware trouble to the
// framework's stream components, and how the board's PLL reaches observers.
//
// A timing controller's notifier (iHardwareEventNotifier) takes one observer
// (iHardwareEventObserver) at a time and tells it about FIFO errors, timing
// events and PLL events, each as a status code. The PLL (iPLLPrimitive)
// calls the observers added to it and switched on (iPLLObserver).
//
// Every call that reports an event may come from interrupt dispatch (at
// DISPATCH level, under a block bus's spin lock) or from the PLL's own
// context: an implementation must not wait or take a lock in it.
#pragma once

#include <cstdint>

class tStatus2;

namespace nVQQTM3R100 {

inline constexpr const char* kQTM3RuntimeComponent = "vqqtm3rk";

class iHardwareEventObserver {
 public:
  virtual ~iHardwareEventObserver() = default;
  // A hardware event of the timing path, as a status code: an error of the
  // block's FIFO or timer (negative), or a PLL event (0).
  virtual void onHardwareEvent(int32_t code) = 0;
  // The same kind of report from sources of the runtime's own; the module's
  // notifiers do not call it.
  virtual void onHardwareError(int32_t code) = 0;
  // The output timer finished a generation cycle (its segment counter's
  // terminal count).
  virtual void onSegmentEvent() = 0;
};

// The observer side of a PLL event, and the one-operation reporter that
// timing controllers keep in their claim slots: the status carries the code
// that is to reach the notifier's observer.
class iPLLObserver {
 public:
  virtual ~iPLLObserver() = default;
  virtual void onPLLEvent(tStatus2& status) = 0;
};

class iHardwareEventNotifier {
 public:
  virtual ~iHardwareEventNotifier() = default;
  // Attaching while the status holds an error does nothing.
  virtual void attachObserver(iHardwareEventObserver* observer, tStatus2& status) = 0;
  virtual void detachObserver(tStatus2& status) = 0;
};

// The board's PLL as the timing controllers see it: an observer is added
// once, switched on while a task tracks the PLL, switched off, and removed.
class iPLLPrimitive {
 public:
  virtual void addObserver(iPLLObserver* observer, tStatus2& status) = 0;
  virtual void removeObserver(iPLLObserver* observer, tStatus2& status) = 0;
  virtual void activateObserver(iPLLObserver* observer, tStatus2& status) = 0;
  virtual void deactivateObserver(iPLLObserver* observer, tStatus2& status) = 0;

 protected:
  ~iPLLPrimitive() = default;
};

}  // namespace nVQQTM3R100
