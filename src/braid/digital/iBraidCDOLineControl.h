// What port 0 of a USB board needs of the correlated-output timing
// controller: to be told which lines it hands to the correlated output.
// Only boards with correlated digital I/O have the controller; port 0
// holds null until the board device sets it.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

namespace nVQTESSP100 {

class iBraidCDOLineControl {
 public:
  // The lines most recently put into the correlated-output kind; nothing on
  // a failed status.
  virtual void setCorrelatedLines(uint32_t mask, tStatus2& status) = 0;

 protected:
  ~iBraidCDOLineControl() = default;
};

}  // namespace nVQTESSP100
