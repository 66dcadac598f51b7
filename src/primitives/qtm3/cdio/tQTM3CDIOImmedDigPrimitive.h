// The immediate port of the correlated digital I/O: the board's write
// redirector for port 0 while the correlated-output machinery owns the DO
// FIFO. Reads and line kinds go to port 0; a static write goes out through
// the CDO FIFO as one 32-bit sample that the CDO timing controller strobes
// out of the idle timer (port 0's writeLinesThroughCDO, under port 0's
// writer lock and with port 0's watchdog refusals).
//
// Port 0 is null until the board device sets it (wireCDIOSubsystem); until
// then every operation gives kErrMissingObject.
#pragma once

#include <cstdint>

#include "digital/iImmedDigPrim.h"
#include "primitives/qtm3/cdio/iImmedDigWriteRedirector.h"
#include "primitives/qtm3/cdio/tQTM3CDOTimingControllerPrimitive.h"
#include "primitives/qtm3/dio/tQTM3ImmedDigPrimitive.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3CDIOImmedDigPrimitive final : public tModuleObject, public iImmedDigWriteRedirector {
 public:
  static constexpr const char* kSource = "tQTM3CDIOImmedDigPrimitive";

  // The controller is the bundle's, not owned; null gives kErrMissingObject.
  tQTM3CDIOImmedDigPrimitive(tQTM3CDOTimingControllerPrimitive* controller, tStatus2& status);
  ~tQTM3CDIOImmedDigPrimitive() override = default;
  tQTM3CDIOImmedDigPrimitive(const tQTM3CDIOImmedDigPrimitive&) = delete;
  tQTM3CDIOImmedDigPrimitive& operator=(const tQTM3CDIOImmedDigPrimitive&) = delete;

  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override;
  // The word lands in DO 0x1C, or DO 0x0C while out-timer 0x20 bit 29 is
  // set; 4 when it was written. A stuck busy bit ends the strobe's wait
  // with kErrOutTimerStartTimeout.
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override;
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override;
  // The board device sets port 0 itself: nothing here.
  void attachPrimitive(nVQHUQ100::iImmedDigPrim* primitive, tStatus2& status) override;

  void setPort0(tQTM3ImmedDigPrimitive* port0) { _port0 = port0; }
  tQTM3ImmedDigPrimitive* port0() const { return _port0; }

 private:
  bool usable(tStatus2& status) const;

  tQTM3ImmedDigPrimitive* _port0 = nullptr;
  tQTM3CDOTimingControllerPrimitive* _controller = nullptr;
};

}  // namespace nVQTESSP100
