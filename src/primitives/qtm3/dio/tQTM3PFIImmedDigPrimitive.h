// The PFI port of a bridge board: the sixteen programmable-function lines of
// the QTM3 trigger block. It reads their levels (0xE0 read view), writes
// their static values (0xE0 write view, by byte groups), and switches them
// between input and output (0xA4); a line that becomes an output gets output
// select 16 (0xBA + line), the static value. It follows the watchdog as port
// 0 does: no writes to, and no direction change of, the lines of a pending
// expiry; after the clear, lines whose direction it changed stay locked
// until their kind is set again.
//
// 0xA4 is shared: the comm routing primitive sets its own bits there (bit
// 10), and both take the PFI select array's lock around their select and
// 0xA4 writes. Every direction change starts from 0xA4's soft copy, so
// those bits survive.
//
// Only kinds 0 and 1 exist here, and only the port's sixteen lines count:
// mask bits above 15 are ignored.
#pragma once

#include <cstdint>

#include "digital/iImmedDigPrim.h"
#include "objects/tGUID.h"
#include "primitives/qtm3/dio/watchdogFollowingPort.h"
#include "regmaps/qtm3/tTriggers.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3PFIImmedDigPrimitive final : public tModuleObject,
                                        public nVQHUQ100::iImmedDigPrim,
                                        public tWatchdogFollowingPort {
 public:
  static constexpr uint32_t kLineMask = 0xFFFFu;
  // The output select of the static value.
  static constexpr uint32_t kStaticOutputSelect = 16;

  // The trigger map is the board's, not owned. Opens the two locks while
  // the status is good; no register access. A null map gives
  // kErrMissingObject, and such a port refuses every operation the same way.
  tQTM3PFIImmedDigPrimitive(tTriggers* triggers, tGUID device, tStatus2& status);
  ~tQTM3PFIImmedDigPrimitive() override = default;
  tQTM3PFIImmedDigPrimitive(const tQTM3PFIImmedDigPrimitive&) = delete;
  tQTM3PFIImmedDigPrimitive& operator=(const tQTM3PFIImmedDigPrimitive&) = delete;

  // iImmedDigPrim
  // Reader lock: value := 0xE0 (read) & mask.
  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override;
  // Writer lock: refused as port 0 refuses; else 0xE0's low byte when the
  // mask has low lines, then its high byte when it has high lines (each
  // written when it changed), then the read-back.
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override;
  // Kinds 0 and 1; another kind is refused with kErrNotAllowed before
  // anything changes. Under the select array's lock: for kind 1 the mask's
  // selects := 16; the dirty selects are written, then 0xA4's low byte and
  // then all of it.
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override;
  // Answers the iImmedDigPrim token only.
  void* dynamicCast(tClassToken token) override;
  const void* dynamicCast(tClassToken token) const override;
  // Groups 0 (PFI 0..7) and 1 (PFI 8..15) of the record, each word counting
  // with its low eight bits, or all sixteen lines inputs with value 0.
  // Forced writes of 0xE0, of every select (16 for outputs) and of 0xA4,
  // the selects and 0xA4 under the select array's lock. The trigger block's
  // read-back value. A record with fewer than two groups gives
  // kErrValueTooLarge, a missing one kErrMissingObject.
  uint32_t resetLines(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord, tStatus2& status) override;
  // kErrUnsupported: the PFI lines have no correlated path.
  void setCorrelatedFormat(uint32_t width, uint32_t lane, int32_t kind, tStatus2& status) override;
  void resetCorrelatedOutput(tStatus2& status) override;
  // The soft output value := 0xE0 (read); no write.
  void resyncOutputValue(tStatus2& status) override;

  // iWatchdogExpiryTarget (expire and setExpiryMasks: tWatchdogFollowingPort)
  // The affected lines the watchdog does not drive became inputs: they
  // leave the direction, every line whose direction changed is locked, the
  // affected lines keep their present level, and 0xE0 and 0xA4 are written
  // anew.
  void clearExpiry(tStatus2& status) override;

  // The port's picture, for its owner and tests.
  uint32_t directionMask() const { return _direction; }
  uint32_t appliedDirectionMask() const { return _appliedDirection; }
  uint32_t outputValue() const { return _outputValue; }

 private:
  bool usable(tStatus2& status) const override;
  // 0xE0 (write view) by byte groups of the mask.
  void writeByGroups(uint32_t mask, tStatus2& status);
  // The caller holds the select array's lock: for kind 1 the lines'
  // selects := 16, the dirty selects written; 0xA4's low byte, then all of
  // it; the read-back.
  void applyDirection(bool toOutput, uint32_t lines, tStatus2& status);

  uint32_t _outputValue = 0;
  uint32_t _direction = 0;
  uint32_t _appliedDirection = 0;
  tTriggers* _triggers;
};

}  // namespace nVQTESSP100
