/*
 * Chooses which allocation or register access is to fail in a test, and keeps a live count of
 * allocations per tag. Allocations and registers have separate states, each with its own lock and
 * event counter: arming restarts the counter, shouldFail counts an event and answers whether it
 * fails, and the results can be read afterwards. The live counts stand apart from this and run on
 * through arming and disarming.
 */
#include "harness/faults.h"

#include <atomic>
#include <map>
#include <mutex>

namespace nPlatformHarness {
namespace {

// Which of the counted events fails: the target-th, or (sticky) every one
// from it on. Under its owner's lock.
struct tFaultCounter {
  uint64_t target = 0;
  bool sticky = false;
  uint64_t seen = 0;
  bool fired = false;

  void arm(uint64_t n, bool stickyFromN) {
    target = n;
    sticky = stickyFromN;
    seen = 0;
    fired = false;
  }
  // Counts one event; true when it is to fail.
  bool count() {
    // Counted before the target check, so events are still measured while disarmed.
    ++seen;
    if (target == 0) return false;
    // With a target of 3, events 1 and 2 pass and 3 fails; event 4 fails only if sticky.
    if (seen == target || (sticky && seen > target)) {
      fired = true;
      return true;
    }
    return false;
  }
};

struct tState {
  std::mutex lock;
  tFaultCounter counter;
  uint32_t filter = kAnyTag;
  std::map<uint32_t, int64_t> live;
};

tState& state() {
  // Built on first use, so a call made during another file's static initialisation finds it ready.
  static tState s;
  return s;
}

void arm(uint64_t n, uint32_t tag, bool sticky) {
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.counter.arm(n, sticky);
  s.filter = tag;
}

}  // namespace

void tAllocationFaults::failNth(uint64_t n, uint32_t tag) { arm(n, tag, false); }
void tAllocationFaults::failFrom(uint64_t n, uint32_t tag) { arm(n, tag, true); }
void tAllocationFaults::disarm() { arm(0, kAnyTag, false); }

bool tAllocationFaults::fired() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().counter.fired;
}

uint64_t tAllocationFaults::attempts() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().counter.seen;
}

int64_t tAllocationFaults::live(uint32_t tag) {
  std::lock_guard<std::mutex> guard(state().lock);
  auto it = state().live.find(tag);
  return it == state().live.end() ? 0 : it->second;
}

int64_t tAllocationFaults::liveTotal() {
  std::lock_guard<std::mutex> guard(state().lock);
  int64_t total = 0;
  for (const auto& [tag, count] : state().live) total += count;
  return total;
}

std::map<uint32_t, int64_t> tAllocationFaults::liveCounts() {
  std::lock_guard<std::mutex> guard(state().lock);
  std::map<uint32_t, int64_t> counts;
  for (const auto& [tag, count] : state().live) {
    // A tag whose blocks were all freed stays in the map at 0 and is left out here, so a balanced
    // run gives an empty result.
    if (count != 0) counts.emplace(tag, count);
  }
  return counts;
}

bool tAllocationFaults::shouldFail(uint32_t tag) {
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Other tags return before the count, so n numbers only the matching allocations.
  if (s.filter != kAnyTag && s.filter != tag) return false;
  return s.counter.count();
}

namespace {

struct tRegisterFaultState {
  std::mutex lock;
  tFaultCounter counter;
  bool noticeable = false;
};

tRegisterFaultState& registerFaults() {
  static tRegisterFaultState s;
  return s;
}

void armRegisterFaults(uint64_t n, bool sticky) {
  tRegisterFaultState& s = registerFaults();
  std::lock_guard<std::mutex> guard(s.lock);
  s.counter.arm(n, sticky);
  s.noticeable = false;
}

}  // namespace

void tRegisterFaults::failNth(uint64_t n) { armRegisterFaults(n, false); }
void tRegisterFaults::failFrom(uint64_t n) { armRegisterFaults(n, true); }
void tRegisterFaults::disarm() { armRegisterFaults(0, false); }

bool tRegisterFaults::fired() {
  std::lock_guard<std::mutex> guard(registerFaults().lock);
  return registerFaults().counter.fired;
}

uint64_t tRegisterFaults::accesses() {
  std::lock_guard<std::mutex> guard(registerFaults().lock);
  return registerFaults().counter.seen;
}

bool tRegisterFaults::unnoticeable() {
  std::lock_guard<std::mutex> guard(registerFaults().lock);
  // Also true when no access has failed since arming; fired tells the two cases apart.
  return !registerFaults().noticeable;
}

bool tRegisterFaults::shouldFail() {
  tRegisterFaultState& s = registerFaults();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.counter.count()) return false;
  s.noticeable = true;  // until a read says otherwise
  return true;
}

// Must come after the shouldFail call that failed the read, since that call sets the flag cleared
// here.
void tRegisterFaults::noteFailedRead(bool readAllOnesAnyway) {
  if (!readAllOnesAnyway) return;
  tRegisterFaultState& s = registerFaults();
  std::lock_guard<std::mutex> guard(s.lock);
  // Only a lone failed read can be one nothing noticed.
  if (!s.counter.sticky) s.noticeable = false;
}

void tAllocationFaults::noteAllocated(uint32_t tag) {
  std::lock_guard<std::mutex> guard(state().lock);
  ++state().live[tag];
}

void tAllocationFaults::noteFreed(uint32_t tag) {
  std::lock_guard<std::mutex> guard(state().lock);
  // The map starts an unseen tag at 0, so a free with no counted allocation shows as -1.
  --state().live[tag];
}

}  // namespace nPlatformHarness
