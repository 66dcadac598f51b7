/*
 * Keeps two lists of terminals, those taken and those closed to routes, each entry a device GUID
 * with its own copy of the name. The static calls fetch the running pool, refuse a null name and
 * hand over to a method of that instance, which holds the lock across both the search and the
 * change. Both lists are filled through one add; a repeated take is an error, a repeated closing
 * is not. A pool must be installed through setRoutingPool before the static calls can work.
 */
#include "routing/terminalPool.h"

#include <atomic>
#include <cstring>

namespace nVQTOV210 {

namespace {

constexpr const char* kFile = "tPoolOfRoutingPools";

std::atomic<tPoolOfRoutingPools*> gPool{nullptr};

void raise(tStatus2& status, int32_t code, uint32_t line) { status.setCode(code, kRoutingComponent, kFile, line); }

}  // namespace

tPoolOfRoutingPools* tPoolOfRoutingPools::running(tStatus2& status) {
  if (status.isFatal()) return nullptr;
  tPoolOfRoutingPools* pool = gPool.load();
  if (pool == nullptr) raise(status, kRoutingNotRunning, __LINE__);
  return pool;
}

namespace {

// The pool is looked up before the name is checked, so a null name with no pool running reports
// kRoutingNotRunning.
tPoolOfRoutingPools* runningFor(const char* terminal, tStatus2& status) {
  tPoolOfRoutingPools* pool = tPoolOfRoutingPools::running(status);
  if (pool == nullptr) return nullptr;
  if (terminal == nullptr) {
    raise(status, kRoutingMissingObject, __LINE__);
    return nullptr;
  }
  return pool;
}

}  // namespace

void tPoolOfRoutingPools::reserveTerminal(const tGUID& device, const char* terminal, tStatus2& status) {
  if (tPoolOfRoutingPools* pool = runningFor(terminal, status)) pool->take(device, terminal, status);
}

void tPoolOfRoutingPools::releaseTerminal(const tGUID& device, const char* terminal, tStatus2& status) {
  if (tPoolOfRoutingPools* pool = runningFor(terminal, status)) pool->give(device, terminal, status);
}

void tPoolOfRoutingPools::makeTerminalNonRoutable(const tGUID& device, const char* terminal, uint32_t /*value*/,
                                                  const wchar_t* /*qualifier*/, tStatus2& status) {
  if (tPoolOfRoutingPools* pool = runningFor(terminal, status)) pool->markNonRoutable(device, terminal, status);
}

long tPoolOfRoutingPools::find(const tTerminals& list, const tGUID& device, const char* terminal) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].device == device && std::strcmp(list[i].name, terminal) == 0) return static_cast<long>(i);
  return -1;
}

void tPoolOfRoutingPools::add(tTerminals& list, const tGUID& device, const char* terminal, bool refuseTwice,
                              tStatus2& status) {
  if (status.isFatal()) return;
  // Tested again although the static calls did so, because take and markNonRoutable can also be
  // called directly.
  if (terminal == nullptr) {
    raise(status, kRoutingMissingObject, __LINE__);
    return;
  }
  const size_t length = std::strlen(terminal);
  // The 32-byte buffer also holds the terminator: 31 characters fit, 32 are refused.
  if (length >= kMaxNameLength) {
    raise(status, kRoutingNameTooLong, __LINE__);
    return;
  }
  std::lock_guard<std::mutex> guard(_lock);
  if (find(list, device, terminal) >= 0) {
    if (refuseTwice) raise(status, kRoutingTerminalTaken, __LINE__);
    return;
  }
  tTerminal entry{device, {}};
  std::memcpy(entry.name, terminal, length + 1);
  if (!list.append(entry)) raise(status, kRoutingOutOfMemory, __LINE__);
}

void tPoolOfRoutingPools::take(const tGUID& device, const char* terminal, tStatus2& status) {
  add(_taken, device, terminal, true, status);
}

void tPoolOfRoutingPools::markNonRoutable(const tGUID& device, const char* terminal, tStatus2& status) {
  add(_nonRoutable, device, terminal, false, status);
}

bool tPoolOfRoutingPools::isNonRoutable(const tGUID& device, const char* terminal) const {
  std::lock_guard<std::mutex> guard(_lock);
  // Null is ruled out before find, which hands the name to strcmp.
  return terminal != nullptr && find(_nonRoutable, device, terminal) >= 0;
}

uint32_t tPoolOfRoutingPools::nonRoutableCount(const tGUID& device) const {
  std::lock_guard<std::mutex> guard(_lock);
  uint32_t count = 0;
  for (size_t i = 0; i < _nonRoutable.size(); ++i) count += _nonRoutable[i].device == device ? 1 : 0;
  return count;
}

// The index counts this device's entries only: in a list holding A, B, A, index 1 for A is the
// third entry.
const char* tPoolOfRoutingPools::nonRoutableAt(const tGUID& device, uint32_t index) const {
  std::lock_guard<std::mutex> guard(_lock);
  for (size_t i = 0; i < _nonRoutable.size(); ++i) {
    if (_nonRoutable[i].device != device) continue;
    if (index == 0) return _nonRoutable[i].name;
    --index;
  }
  return nullptr;
}

void tPoolOfRoutingPools::forgetNonRoutable(const tGUID& device) {
  std::lock_guard<std::mutex> guard(_lock);
  // Runs from the back so that a removal shifts only entries already looked at.
  for (size_t i = _nonRoutable.size(); i > 0; --i)
    if (_nonRoutable[i - 1].device == device) _nonRoutable.removeAt(i - 1);
}

void tPoolOfRoutingPools::give(const tGUID& device, const char* terminal, tStatus2& status) {
  if (status.isFatal()) return;
  if (terminal == nullptr) {
    raise(status, kRoutingMissingObject, __LINE__);
    return;
  }
  std::lock_guard<std::mutex> guard(_lock);
  // The index stays good for removeAt because the lock is held from the search to the removal.
  const long at = find(_taken, device, terminal);
  if (at < 0) {
    raise(status, kRoutingTerminalNotTaken, __LINE__);
    return;
  }
  _taken.removeAt(static_cast<size_t>(at));
}

bool tPoolOfRoutingPools::isTaken(const tGUID& device, const char* terminal) const {
  std::lock_guard<std::mutex> guard(_lock);
  return terminal != nullptr && find(_taken, device, terminal) >= 0;
}

uint32_t tPoolOfRoutingPools::takenCount() const {
  std::lock_guard<std::mutex> guard(_lock);
  return static_cast<uint32_t>(_taken.size());
}

}  // namespace nVQTOV210

namespace nPlatformHarness {
// Swaps the pointer only and deletes nothing: the pool stays the caller's and must live until
// another pool or null is installed and calls already under way have finished.
void setRoutingPool(nVQTOV210::tPoolOfRoutingPools* pool) { nVQTOV210::gPool.store(pool); }
}  // namespace nPlatformHarness
