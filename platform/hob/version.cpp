/*
 * Turns a packed version value into text and back. Parsing moves one cursor from left to right and
 * stores the result only after the whole text has matched.
 */
#include "hob/version.h"

#include <cstdio>

namespace {

constexpr char kPhaseLetters[] = "dabf";

// The letter's position times four is its lowest phase: 'b' is at 2 and gives 8. All ones mark an
// unknown letter.
uint32_t phaseBase(char letter) {
  for (uint32_t i = 0; i < 4; ++i)
    if (kPhaseLetters[i] == letter) return i * 4;
  return 0xFFFFFFFFu;
}

// Decimal digits from *text up to a limit; false when none or too large.
bool readNumber(const char*& text, uint32_t limit, uint32_t& value) {
  if (*text < '0' || *text > '9') return false;
  uint32_t v = 0;
  while (*text >= '0' && *text <= '9') {
    v = v * 10 + static_cast<uint32_t>(*text - '0');
    // Checking after each digit stops a long number before it can overflow 32 bits.
    if (v > limit) return false;
    ++text;
  }
  value = v;
  return true;
}

}  // namespace

// The longest text, "255.15.15f4095", has 14 characters and fits with its terminator.
void tSSVersion::toString(char (&buffer)[kTextSize]) const {
  std::snprintf(buffer, kTextSize, "%u.%u.%u%c%u", getMajor(), getMinor(), getUpdate(), kPhaseLetters[getPhase() / 4],
                getBuild());
}

bool tSSVersion::fromString(const char* text, tSSVersion& version) {
  if (text == nullptr) return false;
  uint32_t major = 0, minor = 0, update = 0, build = 0;
  if (!readNumber(text, 0xFF, major) || *text++ != '.') return false;
  if (!readNumber(text, 0xF, minor) || *text++ != '.') return false;
  if (!readNumber(text, 0xF, update)) return false;
  uint32_t phase = phaseBase(*text);
  if (phase == 0xFFFFFFFFu) return false;
  ++text;
  if (!readNumber(text, 0xFFF, build) || *text != '\0') return false;
  // Each letter stands for four phase values; the text names the lowest.
  version = tSSVersion(major << 24 | minor << 20 | update << 16 | phase << 12 | build);
  return true;
}
