// Static-digital module stand-in: the watchdog interrupt handler as the
// module's watchdog primitive and the watchdog supervisor see it, and the
// expiry-state table they hand it.
#pragma once

#include <cstdint>

class tStatus2;

namespace nVQKAZ000 {

// One group of eight lines of an expiry-state table (bit j of a byte is
// line j of the group). A cleared entry puts no line into a state.
struct tWatchdogExpiryEntry {
  uint8_t unused0[4];
  uint8_t participating;  // the watchdog acts on these lines at expiry
  uint8_t unused5[7];
  uint8_t tristated;      // tristated at expiry
  uint8_t driven;         // driven at expiry
  uint8_t driveHigh;      // the level of the driven lines: 1 high
  uint8_t unused15;
};
static_assert(sizeof(tWatchdogExpiryEntry) == 16);

// Every operation does nothing when the status already holds an error.
class iWatchdogInterruptHandler {
 public:
  virtual ~iWatchdogInterruptHandler() = default;

  // Binds and unbinds the handler to the board's watchdog interrupt.
  virtual void attach(tStatus2& status) = 0;
  virtual void detach(tStatus2& status) = 0;
  // Switches the interrupt source on (clearing a stale event) and off.
  virtual void enable(tStatus2& status) = 0;
  virtual void disable(tStatus2& status) = 0;
  // Hands an expiry-state table of `entryCount` entries to the lines that
  // follow the watchdog.
  virtual void configure(const tWatchdogExpiryEntry* table, uint32_t entryCount, tStatus2& status) = 0;
  // After an expiry: rearms the watchdog and clears every line's expiry.
  virtual void rearm(tStatus2& status) = 0;
  // Non-zero while an expiry is pending (0 on a failed status).
  virtual uint32_t hasFired(tStatus2& status) = 0;
};

}  // namespace nVQKAZ000
