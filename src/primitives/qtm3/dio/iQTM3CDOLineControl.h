// What port 0 needs of the board's correlated-output (CDO) timing
// controller: the lines it drives from the FIFO, kept in step with the
// port's own correlated-output mask, and a clear of its output FIFO when
// the sample format changes. Only boards with correlated digital I/O have
// the controller; port 0 holds null until the board device sets it.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

namespace nVQTESSP100 {

class iQTM3CDOLineControl {
 public:
  // A plain copy of the port's correlated-output lines: no register access.
  virtual void setCorrelatedLineMask(uint32_t lines) = 0;
  // Empties the controller's output FIFO; nothing on a failed status.
  virtual void clearOutputFIFO(tStatus2& status) = 0;

 protected:
  ~iQTM3CDOLineControl() = default;
};

}  // namespace nVQTESSP100
