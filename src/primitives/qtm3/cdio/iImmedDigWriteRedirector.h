// The write redirector of a board's correlated digital I/O, as the
// correlated-digital supervisors reach it through the driver's resource:
// reads and line kinds go to port 0, a static write goes out through the
// correlated-output FIFO. The bridge boards' (tQTM3CDIOImmedDigPrimitive)
// and the USB boards' (tBraidImmedDigWriteRedirector) serve it alike.
#pragma once

#include <cstdint>

#include "digital/iImmedDigPrim.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

// What the correlated-digital supervisors reach through the driver's write
// redirector resource, local or remote.
class iImmedDigWriteRedirector {
 public:
  virtual ~iImmedDigWriteRedirector() = default;
  virtual uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) = 0;
  // The bytes written.
  virtual uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) = 0;
  virtual void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) = 0;
  virtual void attachPrimitive(nVQHUQ100::iImmedDigPrim* primitive, tStatus2& status) = 0;
};

}  // namespace nVQTESSP100
