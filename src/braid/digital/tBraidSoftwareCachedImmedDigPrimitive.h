// A line primitive of a USB board that answers reads from a value held in
// the module: change detection puts the line states of each change into it
// and the framework's digital sample reader reads them back from here.
// Everything but a read is refused; a read sends nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "digital/iImmedDigPrim.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidSoftwareCachedImmedDigPrimitive final : public tModuleObject, public nVQHUQ100::iImmedDigPrim {
 public:
  static constexpr const char* kSource = "tBraidSoftwareCachedImmedDigPrimitive";

  tBraidSoftwareCachedImmedDigPrimitive() = default;

  // value := cached & mask; 1. The status is not looked at.
  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override;
  // kErrUnsupported and 0.
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override;
  // Nothing.
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override;
  void* dynamicCast(tClassToken token) override;
  const void* dynamicCast(tClassToken token) const override;
  // kErrUnsupported, the three of them.
  uint32_t resetLines(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord, tStatus2& status) override;
  void setCorrelatedFormat(uint32_t width, uint32_t lane, int32_t kind, tStatus2& status) override;
  void resetCorrelatedOutput(tStatus2& status) override;
  // Nothing.
  void resyncOutputValue(tStatus2& status) override;

  // Change detection's side: written and read on the same read's thread,
  // atomic so that a reader elsewhere never sees half a word.
  void setCachedValue(uint32_t value) { _cached.store(value, std::memory_order_relaxed); }
  uint32_t cachedValue() const { return _cached.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> _cached{0};
};

}  // namespace nVQTESSP100
