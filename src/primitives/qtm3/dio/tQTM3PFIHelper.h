// The three auxiliary lines of the board-services block on products with
// the accessory-control primitives: output line 0 is the strobe 0x10 (bit
// 0), lines 1 and 2 are bits 4 and 3 of 0x12, which three other users share
// (so every edit goes through the map's 0x12 lock), and the input is bit 0
// of 0x10's read view.
//
// The driver's immediate-digital resource calls only readLines, writeLines
// and setLineKind; the rest of the port's operations are refused with
// kErrUnsupported, and the helper answers no cast.
#pragma once

#include <cstdint>

#include "digital/iImmedDigPrim.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3PFIHelper final : public tModuleObject, public nVQHUQ100::iImmedDigPrim {
 public:
  // The map is the board's, not owned; no register access.
  explicit tQTM3PFIHelper(tBrdServices* services) : _services(services) {}

  // 0x10 := 1 (line 0 high), lines 1 and 2 low, then the read-back. A null
  // map gives kErrMissingObject here and in every operation.
  void initialize(tStatus2& status);

  // Value bit 4 := 0x10 (read) bit 0, bit 2 := 0x12 bit 3, bit 1 := 0x12 bit
  // 4, each when the mask asks for it; 1.
  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override;
  // Mask bit 0: 0x10 := value bit 0; bit 1: 0x12 bit 4 := value bit 1; bit
  // 2: 0x12 bit 3 := value bit 2; then the read-back; 1.
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override;
  // The lines have fixed directions.
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override;

  void* dynamicCast(tClassToken token) override;
  const void* dynamicCast(tClassToken token) const override;
  uint32_t resetLines(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord, tStatus2& status) override;
  void setCorrelatedFormat(uint32_t width, uint32_t lane, int32_t kind, tStatus2& status) override;
  void resetCorrelatedOutput(tStatus2& status) override;
  void resyncOutputValue(tStatus2& status) override;

 private:
  bool usable(tStatus2& status) const;

  tBrdServices* _services;
};

}  // namespace nVQTESSP100
