// The one clock behind every timebase of the platform stand-in. Tests make it
// virtual: then time stands still until something advances it, and the
// platform's yield and sleep advance it, so every bounded poll ends after a
// fixed number of rounds, fast and the same every run.
#pragma once

#include <cstdint>

namespace nPlatformHarness {

class tClock {
 public:
  // Nanoseconds since an arbitrary origin; never goes backwards unless a test
  // sets it so.
  static uint64_t nowNanoseconds();

  static void setVirtual(bool on);
  static bool isVirtual();
  static void advance(uint64_t nanoseconds);
  // Virtual clock only: place it at an absolute time (tests of a counter that
  // runs backwards).
  static void set(uint64_t nanoseconds);
  // How far one yield moves the virtual clock (default 1 microsecond).
  static void setYieldStep(uint64_t nanoseconds);
  static uint64_t yieldStep();
  // How far each read of the virtual clock moves it on after answering
  // (default 0): a poll that does nothing but read a timebase then still
  // reaches its limit. Making the clock virtual sets it back to 0.
  static void setReadStep(uint64_t nanoseconds);
  static uint64_t readStep();


  // A simulated device that runs on time: called after every advance of
  // the virtual clock (a test's, a yield's, a sleep's, a bounded wait's)
  // with the new time, on the advancing thread. That thread may be inside
  // a wait that holds the waited object's lock, so the observer only moves
  // its device's state and memory: no register access, no interrupt, no
  // call into the module. One observer, set while nothing else advances
  // the clock; null removes it.
  using tAdvanceObserver = void (*)(void* context, uint64_t now);
  static void setAdvanceObserver(tAdvanceObserver observer, void* context);
};

// Makes the clock virtual for the scope of a test and real again after.
class tVirtualClockScope {
 public:
  tVirtualClockScope() { tClock::setVirtual(true); }
  ~tVirtualClockScope() { tClock::setVirtual(false); }
  tVirtualClockScope(const tVirtualClockScope&) = delete;
  tVirtualClockScope& operator=(const tVirtualClockScope&) = delete;
};

}  // namespace nPlatformHarness
