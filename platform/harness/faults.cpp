#include "harness/faults.h"

#include <atomic>
#include <map>
#include <mutex>

namespace nPlatformHarness {
namespace {

struct tState {
  std::mutex lock;
  uint64_t target = 0;
  bool sticky = false;
  uint32_t filter = kAnyTag;
  uint64_t seen = 0;
  bool fired = false;
  std::map<uint32_t, int64_t> live;
};

tState& state() {
  static tState s;
  return s;
}

void arm(uint64_t n, uint32_t tag, bool sticky) {
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.target = n;
  s.sticky = sticky;
  s.filter = tag;
  s.seen = 0;
  s.fired = false;
}

}  // namespace

void tAllocationFaults::failNth(uint64_t n, uint32_t tag) { arm(n, tag, false); }
void tAllocationFaults::failFrom(uint64_t n, uint32_t tag) { arm(n, tag, true); }
void tAllocationFaults::disarm() { arm(0, kAnyTag, false); }

bool tAllocationFaults::fired() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().fired;
}

uint64_t tAllocationFaults::attempts() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().seen;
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
    if (count != 0) counts.emplace(tag, count);
  }
  return counts;
}

bool tAllocationFaults::shouldFail(uint32_t tag) {
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.filter != kAnyTag && s.filter != tag) return false;
  ++s.seen;
  if (s.target == 0) return false;
  if (s.seen == s.target || (s.sticky && s.seen > s.target)) {
    s.fired = true;
    return true;
  }
  return false;
}

namespace {

struct tRegisterFaultState {
  std::mutex lock;
  uint64_t target = 0;
  bool sticky = false;
  uint64_t seen = 0;
  bool fired = false;
  bool noticeable = false;
};

tRegisterFaultState& registerFaults() {
  static tRegisterFaultState s;
  return s;
}

void armRegisterFaults(uint64_t n, bool sticky) {
  tRegisterFaultState& s = registerFaults();
  std::lock_guard<std::mutex> guard(s.lock);
  s.target = n;
  s.sticky = sticky;
  s.seen = 0;
  s.fired = false;
  s.noticeable = false;
}

}  // namespace

void tRegisterFaults::failNth(uint64_t n) { armRegisterFaults(n, false); }
void tRegisterFaults::failFrom(uint64_t n) { armRegisterFaults(n, true); }
void tRegisterFaults::disarm() { armRegisterFaults(0, false); }

bool tRegisterFaults::fired() {
  std::lock_guard<std::mutex> guard(registerFaults().lock);
  return registerFaults().fired;
}

uint64_t tRegisterFaults::accesses() {
  std::lock_guard<std::mutex> guard(registerFaults().lock);
  return registerFaults().seen;
}

bool tRegisterFaults::unnoticeable() {
  std::lock_guard<std::mutex> guard(registerFaults().lock);
  return !registerFaults().noticeable;
}

bool tRegisterFaults::shouldFail() {
  tRegisterFaultState& s = registerFaults();
  std::lock_guard<std::mutex> guard(s.lock);
  ++s.seen;
  if (s.target == 0) return false;
  if (s.seen == s.target || (s.sticky && s.seen > s.target)) {
    s.fired = true;
    s.noticeable = true;  // until a read says otherwise
    return true;
  }
  return false;
}

void tRegisterFaults::noteFailedRead(bool readAllOnesAnyway) {
  if (!readAllOnesAnyway) return;
  tRegisterFaultState& s = registerFaults();
  std::lock_guard<std::mutex> guard(s.lock);
  // Only a lone failed read can be one nothing noticed.
  if (!s.sticky) s.noticeable = false;
}

void tAllocationFaults::noteAllocated(uint32_t tag) {
  std::lock_guard<std::mutex> guard(state().lock);
  ++state().live[tag];
}

void tAllocationFaults::noteFreed(uint32_t tag) {
  std::lock_guard<std::mutex> guard(state().lock);
  --state().live[tag];
}

}  // namespace nPlatformHarness
