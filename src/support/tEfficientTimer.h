// Timeout timer over the platform's efficient timebase (100 ns counts): the
// read and overrun timeouts of the single-point controllers and the other
// waits that need a limit but no precision. Operations and codes are those
// of tTimebaseTimer, raised with the source name "tEfficientTimer".
#pragma once

#include <cstdint>

#include "support/tTimebaseTimer.h"

class tEfficientTimer : public tTimebaseTimer {
 public:
  tEfficientTimer();

  // (Re)starts now with a timeout in milliseconds (time unit 3), kept as
  // given; whatever ran before is dropped.
  void initializeAndStart(uint64_t timeoutMilliseconds);

  // The timeout minus the elapsed time in milliseconds; 0 once expired,
  // 0xFFFFFFFF at most.
  uint32_t getRemaining() const;
  using tTimebaseTimer::getRemaining;
};
