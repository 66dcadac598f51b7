/*
 * Turns numbered report items into one line of text for a status's details. Values are formatted
 * into fixed slots when added, so format later only joins the stored texts and needs none of the
 * original objects.
 */
#include "status/tStatus2Description.h"

#include <cstdio>

#include "status/tStatus2.h"

namespace {

constexpr int32_t kIndexOutOfRange = -50003;

// Converts snprintf's wanted length into the characters really stored, leaving out the terminator;
// a failure counts as 0.
size_t written(int n, size_t length) {
  if (n < 0 || length == 0) return 0;
  return static_cast<size_t>(n) < length ? static_cast<size_t>(n) : length - 1;
}

}  // namespace

size_t tGUIDReportable::format(char* buffer, size_t length) const {
  if (buffer == nullptr || length == 0) return 0;
  const uint32_t* w = _guid.words;
  // Shifting and masking split a word into halves: 0x12345678 prints as 1234-5678.
  return written(std::snprintf(buffer, length, "{%08X-%04X-%04X-%04X-%04X%08X}", w[0], w[1] >> 16, w[1] & 0xFFFFu,
                               w[2] >> 16, w[2] & 0xFFFFu, w[3]),
                 length);
}

void tStatus2Description::addReportItem(uint32_t item, const iStatus2Reportable& value, tStatus2& status) {
  if (status.isFatal()) return;
  if (item < 1 || item > kMaxReportItems) {
    status.setCode(kIndexOutOfRange, "vqvtrq", "tStatus2Description", __LINE__);
    return;
  }
  value.format(_items[item - 1], kItemLength);
  _present[item - 1] = true;
}

bool tStatus2Description::hasReportItem(uint32_t item) const {
  return item >= 1 && item <= kMaxReportItems && _present[item - 1];
}

const char* tStatus2Description::reportItem(uint32_t item) const { return hasReportItem(item) ? _items[item - 1] : ""; }

size_t tStatus2Description::format(char* buffer, size_t length) const {
  if (buffer == nullptr || length == 0) return 0;
  buffer[0] = '\0';
  size_t used = 0;
  for (uint32_t item = 1; item <= kMaxReportItems; ++item) {
    if (!_present[item - 1]) continue;
    // Stops once only the terminator fits. With items a and b and length 6, "1=a" uses 3, the next
    // piece is cut to 2, and 5 is returned.
    if (used + 1 >= length) break;
    used += written(std::snprintf(buffer + used, length - used, "%s%u=%s", used == 0 ? "" : "; ",
                                  static_cast<unsigned>(item), _items[item - 1]),
                    length - used);
  }
  return used;
}
