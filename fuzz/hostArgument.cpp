// The host's readings of a number argument and its showing of outside text,
// over arbitrary text. A number it takes is within its bounds and reads back
// the same from its decimal and its hex text; a refusal leaves the value as
// it was. Shown text is bounded, printable, and one line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hostError.h"
#include "numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the bounds, the rest is the text.
  const uint64_t maximum = data[0] & 1 ? 0xFFFFFFFFull : uint64_t{data[0]} * 1000;
  const uint64_t minimum = data[0] & 2 ? 1 : 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  uint64_t value = 0xA5A5A5A5A5A5A5A5ull;
  if (nVqtess::parseBounded(text, minimum, maximum, value)) {
    if (value < minimum || value > maximum) std::abort();
    uint64_t back = 0;
    if (!nVqtess::parseBounded(std::to_string(value), minimum, maximum, back) || back != value) std::abort();
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(value));
    if (!nVqtess::parseBounded(hex, minimum, maximum, back) || back != value) std::abort();
  } else if (value != 0xA5A5A5A5A5A5A5A5ull) {
    std::abort();
  }

  uint64_t milli = 0xA5;
  if (nVqtess::parseMilli(text, maximum, milli)) {
    if (milli > maximum) std::abort();
  } else if (milli != 0xA5) {
    std::abort();
  }

  const std::string shown = nVqtess::shownText(text);
  // Each character at most four bytes (\xNN), the ellipsis three.
  if (shown.size() > 4 * nVqtess::kShownTextLimit + 3) std::abort();
  for (unsigned char c : shown) {
    if (c == '\n' || c == '\r' || c == 0x1B || c == 0) std::abort();
  }
  return 0;
}
