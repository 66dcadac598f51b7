// The write redirector of a USB board's correlated digital I/O: reads and
// line kinds go to port 0, and a static write of some lines goes out as one
// 32-bit sample through the correlated-output FIFO: the FIFO started
// (tOutputFIFO 11), the whole port read, the new word (present & ~mask) |
// (value & mask) written (tOutputFIFO 10) and strobed out by the timing
// controller (tOutputTiming 17).
//
// A write is a read-modify-write of the whole port: writes are serialised
// under a lock of the redirector's own, so two writers cannot both start
// from the same present value, and a failed read ends the write before
// anything is written (the other lines would be driven to what was never
// read).
#pragma once

#include <cstdint>

#include "braid/digital/tBraidQTM3CDOTimingControllerPrimitive.h"
#include "hob/sync.h"
#include "primitives/qtm3/cdio/iImmedDigWriteRedirector.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidImmedDigWriteRedirector final : public tModuleObject, public iImmedDigWriteRedirector {
 public:
  static constexpr const char* kSource = "tBraidImmedDigWriteRedirector";

  // The controller is the subsystem's, not owned. Opens the lock; one that
  // cannot be had gives kErrOutOfMemory.
  tBraidImmedDigWriteRedirector(tBraidQTM3CDOTimingControllerPrimitive* controller, tStatus2& status);
  ~tBraidImmedDigWriteRedirector() override;
  tBraidImmedDigWriteRedirector(const tBraidImmedDigWriteRedirector&) = delete;
  tBraidImmedDigWriteRedirector& operator=(const tBraidImmedDigWriteRedirector&) = delete;

  // Port 0's; without port 0 (or controller, or lock) kErrMissingObject.
  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override;
  // The bytes written (4), 0 on any failure.
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override;
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override;
  // Port 0, which the board device sets once.
  void attachPrimitive(nVQHUQ100::iImmedDigPrim* primitive, tStatus2& status) override;

  nVQHUQ100::iImmedDigPrim* target() const { return _target; }

 private:
  bool usable(tStatus2& status) const;

  nVQHUQ100::iImmedDigPrim* _target = nullptr;
  tBraidQTM3CDOTimingControllerPrimitive* _controller;
  iSync* _lock = nullptr;
};

}  // namespace nVQTESSP100
