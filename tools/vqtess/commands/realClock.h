// The simulator program answers in real time: a wait on the virtual clock
// would run out at once, before its reply came. While one of these lives
// the clock is the real one.
#pragma once

#include "harness/clock.h"

namespace nVqtess {

class tRealClock {
 public:
  tRealClock() : _wasVirtual(nPlatformHarness::tClock::isVirtual()) { nPlatformHarness::tClock::setVirtual(false); }
  ~tRealClock() { nPlatformHarness::tClock::setVirtual(_wasVirtual); }
  tRealClock(const tRealClock&) = delete;
  tRealClock& operator=(const tRealClock&) = delete;

 private:
  bool _wasVirtual;
};

}  // namespace nVqtess
