/*
 * Keeps observers packed at the front of a fixed table and logs each request before judging it.
 * The four operations share one shape: begin writes a record with result 0 and stops the call on a
 * failed status, and refuse later puts its code both in that record and in the caller's status.
 * fire works from the table alone and adds nothing to the log. No lock is taken here.
 */
#include "qtm3runtime/pll.h"

#include "status/tStatus2.h"

namespace nVQQTM3R100 {

namespace {
constexpr const char* kSource = "pll";
}  // namespace

int32_t tPLLPrimitive::find(const iPLLObserver* observer) const {
  for (uint32_t k = 0; k < _count; ++k) {
    if (_entries[k].observer == observer) return static_cast<int32_t>(k);
  }
  return -1;
}

bool tPLLPrimitive::isActive(const iPLLObserver* observer) const {
  int32_t k = find(observer);
  return k >= 0 && _entries[k].active;
}

bool tPLLPrimitive::begin(tCallKind kind, iPLLObserver* observer, tStatus2& status) {
  if (_calls < kMaxRecords) _records[_calls] = {kind, observer, 0};
  ++_calls;
  return !status.isFatal();
}

void tPLLPrimitive::refuse(int32_t code, tStatus2& status, uint32_t line) {
  // begin has already counted the call, so its record sits at _calls - 1: the 64th call amends
  // slot 63, and the 65th has no record to amend.
  if (_calls <= kMaxRecords) _records[_calls - 1].result = code;
  status.setCode(code, kQTM3RuntimeComponent, kSource, line);
}

void tPLLPrimitive::addObserver(iPLLObserver* observer, tStatus2& status) {
  if (!begin(tCallKind::add, observer, status)) return;
  if (observer == nullptr) return refuse(kPLLMissingObserver, status, __LINE__);
  if (find(observer) >= 0) return refuse(kPLLUnknownObserver, status, __LINE__);
  if (_count == kMaxObservers) return refuse(kPLLTableFull, status, __LINE__);
  _entries[_count++] = {observer, false};
}

void tPLLPrimitive::removeObserver(iPLLObserver* observer, tStatus2& status) {
  if (!begin(tCallKind::remove, observer, status)) return;
  if (observer == nullptr) return refuse(kPLLMissingObserver, status, __LINE__);
  int32_t k = find(observer);
  if (k < 0) return refuse(kPLLUnknownObserver, status, __LINE__);
  // Shifting down, rather than moving the last entry into the gap, keeps the firing order: A, B, C
  // without B becomes A, C.
  for (uint32_t j = static_cast<uint32_t>(k) + 1; j < _count; ++j) _entries[j - 1] = _entries[j];
  _entries[--_count] = {};
}

void tPLLPrimitive::activateObserver(iPLLObserver* observer, tStatus2& status) {
  if (!begin(tCallKind::activate, observer, status)) return;
  if (observer == nullptr) return refuse(kPLLMissingObserver, status, __LINE__);
  int32_t k = find(observer);
  if (k < 0) return refuse(kPLLUnknownObserver, status, __LINE__);
  _entries[k].active = true;
}

void tPLLPrimitive::deactivateObserver(iPLLObserver* observer, tStatus2& status) {
  if (!begin(tCallKind::deactivate, observer, status)) return;
  if (observer == nullptr) return refuse(kPLLMissingObserver, status, __LINE__);
  int32_t k = find(observer);
  if (k < 0) return refuse(kPLLUnknownObserver, status, __LINE__);
  _entries[k].active = false;
}

uint32_t tPLLPrimitive::fire(int32_t code) {
  // A copy, so that an observer that removes itself does not shift the
  // walk under it.
  tEntry entries[kMaxObservers];
  uint32_t count = _count;
  for (uint32_t k = 0; k < count; ++k) entries[k] = _entries[k];
  uint32_t called = 0;
  for (uint32_t k = 0; k < count; ++k) {
    // The flag comes from the copy, so an observer switched off by an earlier one during this walk
    // is still called this time.
    if (!entries[k].active) continue;
    tStatus2 event(code);
    entries[k].observer->onPLLEvent(event);
    ++called;
  }
  return called;
}

}  // namespace nVQQTM3R100
