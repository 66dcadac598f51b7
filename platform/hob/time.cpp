/*
 * Converts between time units and reads or passes time through tClock, so a virtual clock governs
 * timebases, wasters and thread sleep alike. Spinning and sleeping both end in passNanoseconds,
 * which advances the virtual clock, blocks or busy-waits. Conversions use a table derived from the
 * length of each unit in picoseconds.
 */
#include "hob/time.h"

#include <chrono>
#include <thread>

#include "harness/clock.h"
#include "kernel/spinlock.h"

namespace {

using nPlatformHarness::tClock;

// Length of each unit in picoseconds; the table is built from it.
constexpr uint64_t kUnitPicoseconds[kTimerTimeUnitCount] = {
    1, 1'000, 1'000'000, 1'000'000'000, 1'000'000'000'000, 60'000'000'000'000, 3'600'000'000'000'000,
};

// Divides the longer unit by the shorter, so the order does not matter: nanoseconds and
// milliseconds give 1'000'000 either way.
constexpr uint64_t factor(int a, int b) {
  return a < b ? kUnitPicoseconds[b] / kUnitPicoseconds[a] : kUnitPicoseconds[a] / kUnitPicoseconds[b];
}

// Moves the virtual clock, or lets real time pass without giving the
// processor up.
void passNanoseconds(uint64_t nanoseconds, bool mayBlock) {
  if (tClock::isVirtual()) {
    tClock::advance(nanoseconds);
    return;
  }
  // The chrono count is signed here, so a larger duration is capped; otherwise the cast would make
  // it negative and the sleep would end at once.
  if (mayBlock) {
    constexpr uint64_t kLongest = static_cast<uint64_t>(INT64_MAX);
    std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(nanoseconds < kLongest ? nanoseconds : kLongest)));
    return;
  }
  uint64_t start = tClock::nowNanoseconds();
  // Compares elapsed time rather than a computed end time, which could wrap for a very long
  // duration.
  while (tClock::nowNanoseconds() - start < nanoseconds) {
  }
}

}  // namespace

#define VQ_TIME_ROW(a) {factor(a, 0), factor(a, 1), factor(a, 2), factor(a, 3), factor(a, 4), factor(a, 5), factor(a, 6)}
// Every entry is a constant expression, so the table is filled before any dynamic initialisation
// can use it.
const uint64_t tTimerUtility::conversionTable[kTimerTimeUnitCount][kTimerTimeUnitCount] = {
    VQ_TIME_ROW(0), VQ_TIME_ROW(1), VQ_TIME_ROW(2), VQ_TIME_ROW(3), VQ_TIME_ROW(4), VQ_TIME_ROW(5), VQ_TIME_ROW(6),
};
#undef VQ_TIME_ROW

uint64_t tTimerUtility::convert(uint64_t value, int32_t from, int32_t to) {
  if (!isValidUnit(from) || !isValidUnit(to)) return 0;
  uint64_t f = conversionTable[from][to];
  // Rounds down: 1999 microseconds become 1 millisecond.
  if (to > from) return value / f;
  // Tested by division because the product itself could wrap: hours to picoseconds has the factor
  // 3.6e15, so 5124 hours still fit and 5125 give UINT64_MAX.
  if (to < from) return value > UINT64_MAX / f ? UINT64_MAX : value * f;
  return value;
}

const tTimerTimebaseEfficient& tTimerTimebaseEfficient::instance() {
  static const tTimerTimebaseEfficient timebase;
  return timebase;
}
// Whole counts only: 250 ns reads as 2.
uint64_t tTimerTimebaseEfficient::getCounter() const { return tClock::nowNanoseconds() / 100; }

const tTimerTimebasePrecise& tTimerTimebasePrecise::instance() {
  static const tTimerTimebasePrecise timebase;
  return timebase;
}
uint64_t tTimerTimebasePrecise::getCounter() const { return tClock::nowNanoseconds(); }

const tTimerTimeWasterSpin& tTimerTimeWasterSpin::instance() {
  static const tTimerTimeWasterSpin waster;
  return waster;
}
void tTimerTimeWasterSpin::wait(uint64_t nanoseconds) const { passNanoseconds(nanoseconds, false); }

const tTimerTimeWasterSleep& tTimerTimeWasterSleep::instance() {
  static const tTimerTimeWasterSleep waster;
  return waster;
}
bool tTimerTimeWasterSleep::canSleepNow() const { return KeGetCurrentIrql() <= APC_LEVEL; }
void tTimerTimeWasterSleep::wait(uint64_t microseconds) const { tThreadUtility::sleep(microseconds, kTimerMicroseconds); }

void tThreadUtility::yield() {
  nPlatformHarness::assertMayWait("thread yielded");
  // Without this step a loop that polls the virtual clock and yields would see no time pass
  // through its own yields.
  if (tClock::isVirtual()) tClock::advance(tClock::yieldStep());
  std::this_thread::yield();
}

void tThreadUtility::sleep(uint64_t duration, int32_t unit) {
  nPlatformHarness::assertMayWait("thread slept");
  // Goes through whole nanoseconds, so 999 picoseconds become 0.
  passNanoseconds(tTimerUtility::convert(duration, unit, kTimerNanoseconds), true);
}
