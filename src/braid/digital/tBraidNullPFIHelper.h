// The accessory's auxiliary lines of a USB board: the device has none, so
// the helper reads 0, writes nothing and answers no cast. It stands where
// the driver's pools expect the helper.
#pragma once

#include <cstdint>

#include "digital/iImmedDigPrim.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidNullPFIHelper final : public tModuleObject, public nVQHUQ100::iImmedDigPrim {
 public:
  uint32_t readLines(uint32_t, uint32_t* value, tStatus2&) override {
    if (value != nullptr) *value = 0;
    return 0;
  }
  uint32_t writeLines(uint32_t, uint32_t, tStatus2&) override { return 0; }
  void setLineKind(uint32_t, int32_t, tStatus2&) override {}
  void* dynamicCast(tClassToken) override { return nullptr; }
  const void* dynamicCast(tClassToken) const override { return nullptr; }
  uint32_t resetLines(const nVQHUQ100::tLineStateRecord*, uint32_t, tStatus2&) override { return 0; }
  void setCorrelatedFormat(uint32_t, uint32_t, int32_t, tStatus2&) override {}
  void resetCorrelatedOutput(tStatus2&) override {}
  void resyncOutputValue(tStatus2&) override {}
};

}  // namespace nVQTESSP100
