// Signed fixed-point numbers with 64 integer and 64 fraction bits, as the
// software-timed and single-point reads keep their schedules: a start time
// plus an interval times the number of samples already read.
//
// A value is one 128-bit two's-complement number held in two words: the
// high word is the integer part (its top bit the sign), the low word the
// binary fraction. The platform's absolute time and the settings' interval
// have that layout, so both convert without loss.
//
// The product rounds half up on the magnitude: the 256-bit product of the
// two magnitudes keeps bits 64..191, plus one when bit 63 (a dropped half)
// is set; the sign is applied last. A product beyond 128 bits wraps, as the
// hardware-free schedule arithmetic of the platform does; a schedule never
// comes near it (2^63 seconds).
#pragma once

#include <cstdint>

#include "primitives/settingsFieldWalk.h"
#include "stream/streamTime.h"

namespace nFixedPoint64x64 {

struct tFixed {
  uint64_t high = 0;  // integer part, two's complement with the low word
  uint64_t low = 0;   // fraction, units of 2^-64

  friend bool operator==(const tFixed&, const tFixed&) = default;
  constexpr bool isNegative() const { return (high >> 63) != 0; }
};

constexpr tFixed fromInteger(int64_t value) { return {static_cast<uint64_t>(value), 0}; }
constexpr tFixed fromCount(uint64_t count) { return {count, 0}; }
constexpr tFixed fromTime(const tTime128& time) { return {time.high, time.low}; }
constexpr tFixed fromTime(const tAbsTime128& time) { return {static_cast<uint64_t>(time.seconds), time.fraction}; }
constexpr tAbsTime128 toAbsTime(const tFixed& value) {
  return {value.low, static_cast<int64_t>(value.high)};
}

// Two's-complement negation of the 128-bit value.
constexpr tFixed negate(const tFixed& value) {
  const uint64_t low = ~value.low + 1;
  const uint64_t high = ~value.high + (low == 0 ? 1 : 0);
  return {high, low};
}

// The 128-bit sum; the fraction carries into the integer part.
constexpr tFixed add(const tFixed& a, const tFixed& b) {
  const uint64_t low = a.low + b.low;
  const uint64_t carry = low < a.low ? 1 : 0;
  return {a.high + b.high + carry, low};
}

namespace nDetail {

// The full 128-bit product of two words, as {high, low}.
constexpr tFixed multiplyWords(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xFFFFFFFFu;
  const uint64_t a1 = a >> 32;
  const uint64_t b0 = b & 0xFFFFFFFFu;
  const uint64_t b1 = b >> 32;
  const uint64_t p00 = a0 * b0;
  const uint64_t p01 = a0 * b1;
  const uint64_t p10 = a1 * b0;
  const uint64_t p11 = a1 * b1;
  // Each partial sum below stays within 64 bits: three 32-bit halves at most.
  const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  const uint64_t low = (middle << 32) | (p00 & 0xFFFFFFFFu);
  const uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  return {high, low};
}

// Adds a word into a little-endian array of words at `at`, carrying up.
constexpr void accumulate(uint64_t (&words)[4], uint32_t at, uint64_t value) {
  for (uint32_t i = at; i < 4 && value != 0; ++i) {
    const uint64_t sum = words[i] + value;
    value = sum < words[i] ? 1 : 0;
    words[i] = sum;
  }
}

// The product of two magnitudes with the sign applied last.
constexpr tFixed multiplyMagnitudes(const tFixed& ma, const tFixed& mb, bool negative) {
  // 256-bit product, words from the least significant.
  uint64_t words[4] = {0, 0, 0, 0};
  const uint64_t factorsA[2] = {ma.low, ma.high};
  const uint64_t factorsB[2] = {mb.low, mb.high};
  for (uint32_t i = 0; i < 2; ++i) {
    for (uint32_t j = 0; j < 2; ++j) {
      const tFixed partial = multiplyWords(factorsA[i], factorsB[j]);
      accumulate(words, i + j, partial.low);
      accumulate(words, i + j + 1, partial.high);
    }
  }
  tFixed result{words[2], words[1]};
  if ((words[0] >> 63) != 0) result = add(result, tFixed{0, 1});
  return negative ? negate(result) : result;
}

}  // namespace nDetail

// The signed product a x b, rounded as described above.
constexpr tFixed multiply(const tFixed& a, const tFixed& b) {
  return nDetail::multiplyMagnitudes(a.isNegative() ? negate(a) : a, b.isNegative() ? negate(b) : b,
                                     a.isNegative() != b.isNegative());
}

// value x count, the count a whole (never negative) number of samples.
constexpr tFixed multiplyByCount(const tFixed& value, uint64_t count) {
  return nDetail::multiplyMagnitudes(value.isNegative() ? negate(value) : value, fromCount(count),
                                     value.isNegative() && count != 0);
}

// A schedule point: start + interval x count (count an integer).
constexpr tAbsTime128 scheduleTime(const tAbsTime128& start, const tTime128& interval, uint64_t count) {
  return toAbsTime(add(fromTime(start), multiplyByCount(fromTime(interval), count)));
}

}  // namespace nFixedPoint64x64
