/*
 * Pushes one status word into a slot for each period of the virtual clock that passes, or for each
 * explicit tick. The clock observer and tick() both end in tickLocked, which counts the tick and
 * takes its variant from the per-update map, or else the default. One mutex guards the count, the
 * variants and the slot.
 */
#include "outputUpdateClock.h"

#include "harness/clock.h"

namespace nSim {

using nPlatformHarness::tClock;

tOutputUpdateClock::tOutputUpdateClock(tLintelBridgeModel& bridge, uint32_t slot, uint64_t periodNanoseconds)
    : _slot(bridge, slot), _period(periodNanoseconds) {
  _slot.setHostAddress(bridge.hostAddress());
  _next = tClock::nowNanoseconds() + _period;
  // With a period of 0 the loop in observeClock would never end, so no observer is set.
  if (_period != 0) tClock::setAdvanceObserver(&tOutputUpdateClock::observeClock, this);
}

tOutputUpdateClock::~tOutputUpdateClock() {
  if (_period != 0) tClock::setAdvanceObserver(nullptr, nullptr);
}

void tOutputUpdateClock::observeClock(void* context, uint64_t now) {
  auto* clock = static_cast<tOutputUpdateClock*>(context);
  std::lock_guard<std::mutex> guard(clock->_lock);
  // Catches up one tick per period: with period 10, _next 10 and now 35, three ticks run and _next
  // ends at 40.
  while (clock->_next <= now) {
    clock->_next += clock->_period;
    clock->tickLocked();
  }
}

void tOutputUpdateClock::setUpdate(uint32_t update, tUpdate kind) {
  std::lock_guard<std::mutex> guard(_lock);
  _updates[update] = kind;
}

void tOutputUpdateClock::setEvery(tUpdate kind) {
  std::lock_guard<std::mutex> guard(_lock);
  _every = kind;
}

void tOutputUpdateClock::tick() {
  std::lock_guard<std::mutex> guard(_lock);
  tickLocked();
}

// The caller holds _lock, which is not recursive. A kNoPush tick still counts.
void tOutputUpdateClock::tickLocked() {
  ++_ticks;
  auto found = _updates.find(_ticks);
  const tUpdate kind = found != _updates.end() ? found->second : _every;
  switch (kind) {
    case tUpdate::kOnTime: _slot.push(0); break;
    case tUpdate::kLate: _slot.push(kLateBit); break;
    case tUpdate::kOverrun: _slot.push(kOverrunBit); break;
    case tUpdate::kNoPush: break;
  }
}

void tOutputUpdateClock::pushNow(uint32_t word) {
  std::lock_guard<std::mutex> guard(_lock);
  _slot.push(word);
}

uint32_t tOutputUpdateClock::ticks() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _ticks;
}

uint32_t tOutputUpdateClock::pushes() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _slot.pushes();
}

uint8_t tOutputUpdateClock::sequence() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _slot.sequence();
}

}  // namespace nSim
