/*
 * Converts outside text to numbers and versions, and versions back to text. Range checks rest on
 * parseBounded, and parseVersion falls back to parseU32 when the text is no version. formatVersion
 * relies on that fallback for its hex form.
 */
#include "numbers.h"

#include <charconv>
#include <cstdio>

namespace nVqtess {

bool parseU32(std::string_view text, uint32_t& value) {
  uint64_t parsed = 0;
  if (!parseBounded(text, 0, 0xFFFFFFFFu, parsed)) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

bool parseMilli(std::string_view text, uint64_t maximum, uint64_t& milli) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || (point != std::string_view::npos && (fraction.empty() || fraction.size() > 3))) return false;
  // Checked first because parseBounded would also take hex such as "0x10".
  for (const std::string_view part : {whole, fraction}) {
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
    }
  }
  uint64_t units = 0;
  // Bounding the whole part by maximum / 1000 keeps the multiplication below from overflowing.
  if (!parseBounded(whole, 0, maximum / 1000, units)) return false;
  uint64_t thousandths = 0;
  // Missing decimals count as zeros: "2.5" gives 500, so the total is 2500.
  for (size_t i = 0; i < 3; ++i) thousandths = thousandths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  const uint64_t total = units * 1000 + thousandths;
  if (total > maximum) return false;
  milli = total;
  return true;
}

bool parseVersion(std::string_view text, tSSVersion& version) {
  if (text.empty() || text.size() > kMaxVersionText) return false;
  char terminated[kMaxVersionText + 1];
  for (size_t i = 0; i < text.size(); ++i) {
    // An embedded zero would end the copy early and let the rest go unread.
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
