// Stream-module stand-in: the 128-bit absolute time the platform hands out
// and the stream module schedules by: a signed whole-second count and an
// unsigned binary fraction of a second. Kept as two words so a sum carries
// from the fraction into the seconds exactly as the hardware-free schedule
// arithmetic expects.
#pragma once

#include <cstdint>

namespace nVQTEBQ100 {

struct tAbsTime128 {
  uint64_t fraction = 0;  // units of 2^-64 s
  int64_t seconds = 0;

  bool isZero() const { return fraction == 0 && seconds == 0; }
  friend bool operator==(const tAbsTime128&, const tAbsTime128&) = default;
};

}  // namespace nVQTEBQ100

using nVQTEBQ100::tAbsTime128;

// The platform layer's clock in that format, read from harness/clock.h, so
// under a virtual clock it moves only when the test moves it.
struct tHOBSysInfo {
  static tAbsTime128 getTime();
};
