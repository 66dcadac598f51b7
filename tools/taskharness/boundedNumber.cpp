#include "boundedNumber.h"

#include <charconv>

namespace nTaskHarness {

bool parseBounded(std::string_view text, uint64_t minimum, uint64_t maximum, uint64_t& value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // from_chars takes no sign for an unsigned type, no space and no prefix;
  // a "+" or a second "0x" is then no digit and refused.
  if (text.empty() || text[0] == '+') return false;
  uint64_t parsed = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, parsed, base);
  if (result.ec != std::errc() || result.ptr != end) return false;
  if (parsed < minimum || parsed > maximum) return false;
  value = parsed;
  return true;
}

std::string rangeText(uint64_t minimum, uint64_t maximum) {
  return std::to_string(minimum) + " to " + std::to_string(maximum);
}

std::string numberRefusal(uint64_t minimum, uint64_t maximum, const std::string& shownText) {
  return "not a number from " + rangeText(minimum, maximum) + ": " + shownText;
}

}  // namespace nTaskHarness
