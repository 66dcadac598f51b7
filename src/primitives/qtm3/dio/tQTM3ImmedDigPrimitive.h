// Port 0 of a bridge board: the static digital lines of the QTM3 DI and DO
// blocks (up to 32). It reads levels (DI 0x00), writes the static output
// value (DO 0x04), switches lines between input, output, correlated input
// and correlated output (DO 0x08 drive enables, DO 0x10 and DI 0x08 the
// correlated masks), programs the correlated sample formats (DI 0x04, DO
// 0x14), and follows the board's digital watchdog, which can take lines over
// in hardware: while an expiry is pending the watchdog's lines take no
// writes and no line changes direction; after it is cleared, the lines whose
// direction the expiry changed stay locked until their kind is set again.
//
// Writing a register below means setting its soft copy and writing it when
// it changed or is dirty; a forced write goes out regardless. Refusals that
// concern the watchdog name the device GUID in the status description. A
// refused operation changes nothing.
#pragma once

#include <cstdint>

#include "digital/iImmedDigPrim.h"
#include "objects/tGUID.h"
#include "primitives/qtm3/dio/iQTM3CDOLineControl.h"
#include "primitives/qtm3/dio/watchdogFollowingPort.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

// A correlated sample format: the sample's width in bytes (1, 2 or 4) and
// which byte lane of the port it takes.
struct tCorrelatedFormat {
  uint32_t width = 0;
  uint32_t lane = 0;
};

class tQTM3ImmedDigPrimitive final : public tModuleObject,
                                     public nVQHUQ100::iImmedDigPrim,
                                     public tWatchdogFollowingPort {
 public:
  // The maps are the board's, not owned. Opens the two locks while the
  // status is good; no register access. A null map gives kErrMissingObject,
  // and such a port refuses every operation the same way.
  tQTM3ImmedDigPrimitive(tDI* di, tDO* outputs, tGUID device, tStatus2& status);
  ~tQTM3ImmedDigPrimitive() override = default;
  tQTM3ImmedDigPrimitive(const tQTM3ImmedDigPrimitive&) = delete;
  tQTM3ImmedDigPrimitive& operator=(const tQTM3ImmedDigPrimitive&) = delete;

  // iImmedDigPrim
  // Reader lock: value := DI 0x00 & mask. A null value gives kErrMissingObject.
  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override;
  // Writer lock: refused on lines of a pending expiry (kErrWatchdogExpiredLines)
  // and on locked lines (kErrLinesLockedByWatchdog); else DO 0x04 takes the
  // mask's bits of the value. No read-back: this is the static write's path.
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override;
  // Kinds 0, 1, 6 and 7 (nVQHUQ100::kLineKind...); another kind is refused
  // with kErrNotAllowed, and kind 7 without the CDO timing controller with
  // kErrMissingObject, before anything changes. Clears the locked lines. A
  // request already in force with none of DO 0x08, DO 0x10 and DI 0x08 dirty
  // touches no register. Drivers go off first for kinds 0 and 6 and on last
  // for kinds 1 and 7; lines that leave correlated output for static output
  // (kind 1 on them, or kind 7 on other lines) keep their present level.
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override;
  // Answers the iImmedDigPrim token and its own.
  void* dynamicCast(tClassToken token) override;
  const void* dynamicCast(tClassToken token) const override;
  // Group 0 of the record (or every line an input, value 0): input lines
  // keep their level as the latent output value; forced writes of DO 0x04,
  // 0x10 and 0x08 and of DI 0x08 := 0, and the CDO timing controller's
  // correlated lines := 0. The DI read-back value. A record without groups
  // gives kErrValueTooLarge, a missing one kErrMissingObject.
  uint32_t resetLines(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord, tStatus2& status) override;
  // Kept for the next setLineKind of kind 6 (kind 6) or 7 (any other kind);
  // checked when applied: a width other than 1, 2 or 4 gives
  // kErrIndexOutOfRange, a lane outside it kErrCorrelatedLaneOutOfRange.
  void setCorrelatedFormat(uint32_t width, uint32_t lane, int32_t kind, tStatus2& status) override;
  // DO 0x14 back to 4-byte samples, then the CDO FIFO cleared; without the
  // CDO timing controller kErrMissingObject and nothing written.
  void resetCorrelatedOutput(tStatus2& status) override;
  // The soft output value := DI 0x00; no write.
  void resyncOutputValue(tStatus2& status) override;

  // iWatchdogExpiryTarget (expire and setExpiryMasks: tWatchdogFollowingPort)
  // The watchdog hardware has tristated the affected lines it does not
  // drive: they become inputs, every line whose direction changed is locked,
  // affected lines keep their present level, and the registers are written
  // anew (drivers on last).
  void clearExpiry(tStatus2& status) override;

  // The board device sets it once it has built the correlated digital I/O.
  void setCDOTimingController(iQTM3CDOLineControl* controller) { _cdo = controller; }

  // A static write that goes out through the CDO FIFO (the correlated
  // digital I/O's immediate port) rather than DO 0x04, held under the writer
  // lock from the checks to the last store so that no other write or
  // configuration comes between: refused as writeLines refuses (lines of a
  // pending expiry, locked lines); then DO 0x14 back to 4-byte samples and
  // the CDO FIFO cleared, the present levels read (DI 0x00) and `emit` given
  // the word (present & ~mask) | (value & mask), the status last; what emit
  // answers is the result. Without the CDO timing controller
  // kErrMissingObject and nothing written.
  template <class tEmit>
  uint32_t writeLinesThroughCDO(uint32_t mask, uint32_t value, tStatus2& status, tEmit emit) {
    if (!usable(status)) return 0;
    tSyncScope writing(_locks.writer());
    uint32_t present = 0;
    if (!prepareCorrelatedWrite(mask, present, status)) return 0;
    return emit((present & ~mask) | (value & mask), status);
  }

  // The port's picture, for its owner and tests.
  uint32_t outputEnableMask() const { return _outputEnable; }
  uint32_t inputMask() const { return _input; }
  uint32_t appliedOutputEnableMask() const { return _appliedOutputEnable; }
  uint32_t outputValue() const { return _outputValue; }
  uint32_t correlatedOutputLines() const { return _correlatedOutput; }
  uint32_t correlatedInputLines() const { return _correlatedInput; }

 private:
  bool usable(tStatus2& status) const override;
  // writeLinesThroughCDO's steps before the word, under its writer lock.
  bool prepareCorrelatedWrite(uint32_t mask, uint32_t& present, tStatus2& status);
  bool alreadyInForce(uint32_t mask, int32_t kind) const;
  // The format's width code, or false with the status set.
  bool formatCode(const tCorrelatedFormat& format, uint32_t& code, tStatus2& status) const;
  void applyInputFormat(tStatus2& status);
  void applyOutputFormat(tStatus2& status);
  // DO 0x08 (first for an input kind), DO 0x10 with the CDO lines, DI 0x08,
  // DO 0x08 (last for an output kind), then the DI and DO read-backs.
  void applyLines(bool toInput, tStatus2& status);

  uint32_t _outputEnable = 0;
  uint32_t _input = 0xFFFFFFFFu;
  uint32_t _appliedOutputEnable = 0;
  uint32_t _outputValue = 0;
  tDI* _di;
  tDO* _do;
  uint32_t _correlatedOutput = 0;
  uint32_t _correlatedInput = 0;
  iQTM3CDOLineControl* _cdo = nullptr;
  tCorrelatedFormat _inputFormat;
  tCorrelatedFormat _outputFormat;
};

}  // namespace nVQTESSP100
