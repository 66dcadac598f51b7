// Platform layer stand-in: time units, timebases, time wasters and the
// thread's yield and sleep. Everything reads harness/clock.h, so under a
// virtual clock time moves only when a test, a yield or a sleep moves it.
#pragma once

#include <cstdint>

// A larger number is a coarser unit.
enum tTimerTimeUnit : int32_t {
  kTimerPicoseconds = 0,
  kTimerNanoseconds = 1,
  kTimerMicroseconds = 2,
  kTimerMilliseconds = 3,
  kTimerSeconds = 4,
  kTimerMinutes = 5,
  kTimerHours = 6,
};
inline constexpr int32_t kTimerTimeUnitCount = 7;

struct tTimerUtility {
  // conversionTable[a][b]: how many of the finer of a and b make one of the
  // coarser (1 on the diagonal).
  static const uint64_t conversionTable[kTimerTimeUnitCount][kTimerTimeUnitCount];

  static constexpr bool isValidUnit(int32_t unit) { return unit >= 0 && unit < kTimerTimeUnitCount; }

  // A value in unit `from` expressed in unit `to`: divided by the table entry
  // when `to` is coarser (rounding down), multiplied when it is finer, with
  // the product held at UINT64_MAX rather than wrapping. 0 for a unit outside
  // the table.
  static uint64_t convert(uint64_t value, int32_t from, int32_t to);
};

// A free-running counter: each count is `getResolutionValue()` of
// `getResolutionUnit()`.
class iTimerTimebase {
 public:
  virtual uint64_t getCounter() const = 0;
  virtual int32_t getResolutionUnit() const = 0;
  virtual uint64_t getResolutionValue() const = 0;

 protected:
  ~iTimerTimebase() = default;
};

// Cheap to read, coarse: counts of 100 ns.
class tTimerTimebaseEfficient final : public iTimerTimebase {
 public:
  static const tTimerTimebaseEfficient& instance();
  uint64_t getCounter() const override;
  int32_t getResolutionUnit() const override { return kTimerNanoseconds; }
  uint64_t getResolutionValue() const override { return 100; }
};

// Counts of 1 ns.
class tTimerTimebasePrecise final : public iTimerTimebase {
 public:
  static const tTimerTimebasePrecise& instance();
  uint64_t getCounter() const override;
  int32_t getResolutionUnit() const override { return kTimerNanoseconds; }
  uint64_t getResolutionValue() const override { return 1; }
};

// Passes a given time, in the waster's resolution unit.
class iTimerTimeWaster {
 public:
  // Whether the waster may wait at the caller's IRQL now.
  virtual bool canSleepNow() const = 0;
  virtual int32_t getResolutionUnit() const = 0;
  virtual void wait(uint64_t count) const = 0;

 protected:
  ~iTimerTimeWaster() = default;
};

// Busy-waits; allowed at any IRQL.
class tTimerTimeWasterSpin final : public iTimerTimeWaster {
 public:
  static const tTimerTimeWasterSpin& instance();
  bool canSleepNow() const override { return true; }
  int32_t getResolutionUnit() const override { return kTimerNanoseconds; }
  void wait(uint64_t nanoseconds) const override;
};

// Gives the processor up; only at PASSIVE or APC level.
class tTimerTimeWasterSleep final : public iTimerTimeWaster {
 public:
  static const tTimerTimeWasterSleep& instance();
  bool canSleepNow() const override;
  int32_t getResolutionUnit() const override { return kTimerMicroseconds; }
  void wait(uint64_t microseconds) const override;
};

struct tThreadUtility {
  // Lets other threads run; under the virtual clock it also moves time on by
  // the clock's yield step. Waiting above APC level aborts.
  static void yield();
  // Under the virtual clock it moves time on by the duration and returns at
  // once. A unit outside the table sleeps not at all. Waiting above APC
  // level aborts.
  static void sleep(uint64_t duration, int32_t unit = kTimerMilliseconds);
};
