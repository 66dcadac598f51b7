/*
 * Answers the time either from the steady clock or from an atomic counter that tests move by hand.
 * Of the ways to move the counter, only advance calls the observer; set and the read step do not.
 */
#include "harness/clock.h"

#include <atomic>
#include <chrono>

namespace nPlatformHarness {
namespace {

std::atomic<bool> gVirtual{false};
std::atomic<uint64_t> gVirtualNow{1'000'000'000};
std::atomic<uint64_t> gYieldStep{1'000};
std::atomic<uint64_t> gReadStep{0};

// Set while nothing else advances the clock (a test's set-up and tear-down).
std::atomic<tClock::tAdvanceObserver> gObserver{nullptr};
std::atomic<void*> gObserverContext{nullptr};

}  // namespace

uint64_t tClock::nowNanoseconds() {
  // fetch_add returns the value before the step: from the start, with a step of 100, reads give
  // 1000000000, then 1000000100.
  if (gVirtual.load()) return gVirtualNow.fetch_add(gReadStep.load());
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void tClock::setVirtual(bool on) {
  if (on) gVirtualNow.store(1'000'000'000);
  gYieldStep.store(1'000);
  gReadStep.store(0);
  // Switched last, so a reader that sees the clock turn virtual also finds the counter and steps
  // reset.
  gVirtual.store(on);
}

bool tClock::isVirtual() { return gVirtual.load(); }
void tClock::advance(uint64_t nanoseconds) {
  uint64_t now = gVirtualNow.fetch_add(nanoseconds) + nanoseconds;
  if (tClock::tAdvanceObserver observer = gObserver.load()) observer(gObserverContext.load(), now);
}

void tClock::setAdvanceObserver(tAdvanceObserver observer, void* context) {
  // Context first, so a thread that sees the new observer also sees its context.
  gObserverContext.store(context);
  gObserver.store(observer);
}

void tClock::set(uint64_t nanoseconds) { gVirtualNow.store(nanoseconds); }
void tClock::setYieldStep(uint64_t nanoseconds) { gYieldStep.store(nanoseconds); }
uint64_t tClock::yieldStep() { return gYieldStep.load(); }
void tClock::setReadStep(uint64_t nanoseconds) { gReadStep.store(nanoseconds); }
uint64_t tClock::readStep() { return gReadStep.load(); }

}  // namespace nPlatformHarness
