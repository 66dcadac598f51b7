/*
 * Serves digital reads from one atomic word instead of the device. Another part of the module
 * stores the word with setCachedValue, and readLines returns the masked bits of the latest store.
 * Calls that would change lines are refused through one helper, while setLineKind and
 * resyncOutputValue succeed without effect.
 */
#include "braid/digital/tBraidSoftwareCachedImmedDigPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

// Keeps an earlier error instead of overwriting it. The line is passed in so that the status names
// the refusing method, not this helper.
void refuse(tStatus2& status, uint32_t line) {
  if (!failed(status)) setStatus(status, kErrUnsupported, tBraidSoftwareCachedImmedDigPrimitive::kSource, line);
}

}  // namespace

// With 0xA5 cached, a mask of 0x0F yields 0x05. A null destination returns 0 and leaves the status
// untouched.
uint32_t tBraidSoftwareCachedImmedDigPrimitive::readLines(uint32_t mask, uint32_t* value, tStatus2&) {
  if (value == nullptr) return 0;
  *value = cachedValue() & mask;
  return 1;
}

uint32_t tBraidSoftwareCachedImmedDigPrimitive::writeLines(uint32_t, uint32_t, tStatus2& status) {
  refuse(status, __LINE__);
  return 0;
}

void tBraidSoftwareCachedImmedDigPrimitive::setLineKind(uint32_t, int32_t, tStatus2&) {}

// The cast to the interface must come before the conversion to void*, since the class has two
// bases and the interface's address may differ from the object's.
void* tBraidSoftwareCachedImmedDigPrimitive::dynamicCast(tClassToken token) {
  return token == classTokenOf<nVQHUQ100::iImmedDigPrim>() ? static_cast<nVQHUQ100::iImmedDigPrim*>(this) : nullptr;
}

// Casting away const only reuses the lookup above, which modifies nothing.
const void* tBraidSoftwareCachedImmedDigPrimitive::dynamicCast(tClassToken token) const {
  return const_cast<tBraidSoftwareCachedImmedDigPrimitive*>(this)->dynamicCast(token);
}

uint32_t tBraidSoftwareCachedImmedDigPrimitive::resetLines(const nVQHUQ100::tLineStateRecord*, uint32_t,
                                                           tStatus2& status) {
  refuse(status, __LINE__);
  return 0;
}

void tBraidSoftwareCachedImmedDigPrimitive::setCorrelatedFormat(uint32_t, uint32_t, int32_t, tStatus2& status) {
  refuse(status, __LINE__);
}

void tBraidSoftwareCachedImmedDigPrimitive::resetCorrelatedOutput(tStatus2& status) { refuse(status, __LINE__); }

void tBraidSoftwareCachedImmedDigPrimitive::resyncOutputValue(tStatus2&) {}

}  // namespace nVQTESSP100
