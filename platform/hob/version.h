// Platform layer stand-in: versions. One 32-bit value whose unsigned order is
// the version order: major in bits 24..31, minor in 20..23, update in 16..19,
// the release phase in 12..15 and the build in 0..11. Rendered as
// "major.minor.update" followed by the phase letter and the build:
// 0x1901C005 is "25.0.1f5". Phases: 0..3 'd' (development), 4..7 'a'
// (alpha), 8..11 'b' (beta), 12..15 'f' (final).
#pragma once

#include <cstddef>
#include <cstdint>

class tSSVersion {
 public:
  static constexpr size_t kTextSize = 16;

  constexpr tSSVersion() = default;
  constexpr explicit tSSVersion(uint32_t value) : _value(value) {}

  constexpr uint32_t getValue() const { return _value; }
  constexpr uint32_t getMajor() const { return _value >> 24; }
  constexpr uint32_t getMinor() const { return (_value >> 20) & 0xF; }
  constexpr uint32_t getUpdate() const { return (_value >> 16) & 0xF; }
  constexpr uint32_t getPhase() const { return (_value >> 12) & 0xF; }
  constexpr uint32_t getBuild() const { return _value & 0xFFF; }

  // Into a caller's buffer of kTextSize characters, always terminated.
  void toString(char (&buffer)[kTextSize]) const;
  // The inverse of toString; false (version untouched) for anything else.
  static bool fromString(const char* text, tSSVersion& version);

  friend constexpr bool operator==(tSSVersion a, tSSVersion b) { return a._value == b._value; }
  friend constexpr bool operator<(tSSVersion a, tSSVersion b) { return a._value < b._value; }

 private:
  uint32_t _value = 0;
};
