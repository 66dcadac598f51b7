// Static-digital module stand-in: the watchdog primitive as the watchdog
// supervisor drives it.
#pragma once

#include <cstdint>

#include "staticdigital/iWatchdogInterruptHandler.h"

class tStatus2;

namespace nVQKAZ000 {

// Every operation does nothing (and answers 0) when the status already holds
// an error. The slots are in the order the supervisor calls them.
class iWatchdogPrim {
 public:
  virtual ~iWatchdogPrim() = default;
  // Switches the watchdog on or off. While an expiry is pending nothing
  // changes and the answer is the pending expiry (non-zero); else 0.
  virtual uint32_t setEnabled(uint32_t enable, tStatus2& status) = 0;
  // The timeout in the hardware's counts; the block's read-back value.
  virtual uint32_t setTimeout(uint32_t count, tStatus2& status) = 0;
  // The lines' states at expiry: one entry per group of eight lines, first
  // port 0's groups, then the PFI port's two.
  virtual void writeExpiryStates(const tWatchdogExpiryEntry* table, uint32_t entryCount, tStatus2& status) = 0;
  // Services a running watchdog; the block's read-back value.
  virtual uint32_t service(tStatus2& status) = 0;
  virtual void resetState(tStatus2& status) = 0;
  // Non-zero while an expiry is pending.
  virtual uint32_t isExpired(tStatus2& status) = 0;
  // The timer's parameter (0 to 7), taken by the next arm and at once when
  // armed.
  virtual void setTimerParameter(uint32_t parameter, tStatus2& status) = 0;
  virtual void arm(tStatus2& status) = 0;
  virtual void disarm(tStatus2& status) = 0;
  // Disabled, stopped, reset and without expiry states.
  virtual void reset(tStatus2& status) = 0;
};

}  // namespace nVQKAZ000
