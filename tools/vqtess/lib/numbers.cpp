#include "numbers.h"

#include <cstdio>

namespace nVqtess {
namespace {

int digitValue(char c, uint32_t base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && static_cast<uint32_t>(v) < base ? v : -1;
}

}  // namespace

bool parseU32(std::string_view text, uint32_t& value) {
  uint32_t base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    const int digit = digitValue(c, base);
    if (digit < 0) return false;
    v = v * base + static_cast<uint32_t>(digit);
    if (v > 0xFFFFFFFFull) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

bool parseVersion(std::string_view text, tSSVersion& version) {
  if (text.empty() || text.size() > kMaxVersionText) return false;
  char terminated[kMaxVersionText + 1];
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') return false;
    terminated[i] = text[i];
  }
  terminated[text.size()] = '\0';
  if (tSSVersion::fromString(terminated, version)) return true;
  uint32_t value = 0;
  if (!parseU32(text, value)) return false;
  version = tSSVersion(value);
  return true;
}

std::string formatVersion(tSSVersion version) {
  char text[tSSVersion::kTextSize];
  version.toString(text);
  tSSVersion back;
  if (tSSVersion::fromString(text, back) && back == version) return text;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", version.getValue());
  return hex;
}

}  // namespace nVqtess
