/*
 * Tracks which process each thread is playing and which process owns each user-mode mapping. The
 * current process is a thread-local id that attach, detach and tProcesses::setCurrent change; the
 * mapping calls read it to record an owner or to match one. The mapping records and the count of
 * failures still to inject are shared by all threads under one lock.
 */
#include "kernel/process.h"

#include <map>
#include <mutex>
#include <utility>

#include "kernel/spinlock.h"

namespace nPlatformHarness {
namespace {

// A new thread starts in the default process, whatever process its creator was in.
thread_local uint64_t tCurrentProcess = kDefaultProcessId;

struct tState {
  std::mutex lock;
  uint32_t failures = 0;
  // {MDL, user address} -> the process that mapped it; one entry per live
  // mapping (the same pages mapped twice at one address count twice).
  std::multimap<std::pair<const MDL*, uintptr_t>, uint64_t> mappings;
  // The read-only ones among them, the same way.
  std::multimap<std::pair<const MDL*, uintptr_t>, uint64_t> readOnly;
};

tState& state() {
  static tState s;
  return s;
}

}  // namespace

uint64_t tProcesses::current() { return tCurrentProcess; }
void tProcesses::setCurrent(uint64_t processId) { tCurrentProcess = processId; }

void tProcesses::failUserMappings(uint32_t count) {
  std::lock_guard<std::mutex> guard(state().lock);
  // Replaces what is left of an earlier count rather than adding to it.
  state().failures = count;
}

uint64_t tProcesses::liveUserMappings() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().mappings.size();
}

uint64_t tProcesses::liveUserMappings(uint64_t processId) {
  std::lock_guard<std::mutex> guard(state().lock);
  uint64_t count = 0;
  for (const auto& entry : state().mappings)
    if (entry.second == processId) ++count;
  return count;
}

bool tProcesses::userMappingShouldFail() {
  std::lock_guard<std::mutex> guard(state().lock);
  if (state().failures == 0) return false;
  // Each call that reports a failure uses one up: after failUserMappings(2), two calls return true
  // and the third returns false.
  --state().failures;
  return true;
}

void tProcesses::noteUserMapping(const MDL* mdl, uintptr_t address, bool readOnly) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().mappings.emplace(std::make_pair(mdl, address), tCurrentProcess);
  // A read-only mapping is entered in both maps, so readOnly stays a subset of mappings and
  // unmapping has to clear both.
  if (readOnly) state().readOnly.emplace(std::make_pair(mdl, address), tCurrentProcess);
}

bool tProcesses::userMappingIsReadOnly(const MDL* mdl, uintptr_t address) {
  std::lock_guard<std::mutex> guard(state().lock);
  auto range = state().readOnly.equal_range(std::make_pair(mdl, address));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == tCurrentProcess) return true;
  return false;
}

bool tProcesses::hasUserMapping(const MDL* mdl, uintptr_t address) {
  std::lock_guard<std::mutex> guard(state().lock);
  auto range = state().mappings.equal_range(std::make_pair(mdl, address));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == tCurrentProcess) return true;
  return false;
}

void tProcesses::noteUserUnmapping(const MDL* mdl, uintptr_t address) {
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    auto range = state().mappings.equal_range(std::make_pair(mdl, address));
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == tCurrentProcess) {
        // Erases one entry only, since each mapping needs its own unmapping. The erase invalidates
        // the iterator, so the loop must stop here.
        state().mappings.erase(it);
        found = true;
        break;
      }
    }
    auto ro = state().readOnly.equal_range(std::make_pair(mdl, address));
    for (auto it = ro.first; it != ro.second; ++it) {
      if (it->second == tCurrentProcess) {
        state().readOnly.erase(it);
        break;
      }
    }
  }
  // Raised after the block above has released the lock, so it is not held while bugCheck runs.
  if (!found) bugCheck("MmUnmapLockedPages: user-mode mapping of another process");
}

}  // namespace nPlatformHarness

uint64_t PsGetCurrentProcessId() { return nPlatformHarness::tProcesses::current(); }

void KeStackAttachProcess(uint64_t processId, KAPC_STATE* state) {
  // The previous process is kept in the caller's state, so nested pairs must detach in reverse
  // order: from 5, attaching to 7 and then 9 returns to 7 and then to 5.
  state->attachedFrom = nPlatformHarness::tProcesses::current();
  nPlatformHarness::tProcesses::setCurrent(processId);
}

void KeUnstackDetachProcess(KAPC_STATE* state) { nPlatformHarness::tProcesses::setCurrent(state->attachedFrom); }
