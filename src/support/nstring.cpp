/*
 * Widens narrow text into 16-bit strings. The assignment sizes its target first and then has the
 * copy routine fill it in counted mode, while the copy's other mode stops at a 0 byte. Both leave
 * the target alone once the record holds an error.
 */
#include "support/nstring.h"

#include "support/tStatusRecord.h"

namespace nstring {
namespace {

// The string package's fixed report source and lines: its callers keep the
// records it reports into.
constexpr const char* kSource = "qza/nstring";
constexpr uint32_t kLineTargetGrowth = 1020;
constexpr uint32_t kLineCountedTruncated = 2348;
constexpr uint32_t kLineTerminatedTruncated = 2369;

}  // namespace

void assignNarrowToWide(const char* source, uint64_t length, tFrameworkWideString& target, tStatus& record) {
  if (failed(record)) return;
  if (length == 0) {
    if (!target.empty()) target.clear();
    return;
  }
  target.resize(static_cast<size_t>(length));
  // The failure byte stays set, so a target that failed to grow earlier is reported here even if
  // this resize succeeded.
  if (target.failed()) setStatus(tStatusRef::of(record), kErrOutOfMemory, kSource, kLineTargetGrowth);
  if (failed(record)) return;
  copyNarrowToWide(source, length, target.empty() ? nullptr : target.data(), target.size(), record, kCopyCounted);
}

uint64_t copyNarrowToWide(const char* source, uint64_t sourceLength, char16_t* target, uint64_t targetLength,
                          tStatus& record, uint32_t mode) {
  if (failed(record)) return 0;
  uint64_t n = sourceLength < targetLength ? sourceLength : targetLength;
  if (mode == kCopyCounted) {
    if (target == nullptr) return sourceLength;
    for (uint64_t i = 0; i < n; ++i) target[i] = widen(source[i]);
    if (n != sourceLength) setStatus(tStatusRef::of(record), kErrStringTruncated, kSource, kLineCountedTruncated);
    return n;
  }
  if (mode == kCopyTerminated) {
    uint64_t count = 0;
    if (target == nullptr) {
      while (count < sourceLength && source[count] != '\0') ++count;
      return count;
    }
    while (count < n && source[count] != '\0') {
      target[count] = widen(source[count]);
      ++count;
    }
    // The terminator needs room too: "abc" with a source length of 3 fills a target of 3, so
    // nothing is cut short, yet count < targetLength fails and truncation is reported with 3
    // returned and no terminator. A target of 4 succeeds.
    bool cutShort = count < sourceLength && source[count] != '\0';
    if (!cutShort && count < targetLength) {
      target[count] = 0;
      return count;
    }
    setStatus(tStatusRef::of(record), kErrStringTruncated, kSource, kLineTerminatedTruncated);
    return count;
  }
  return 0;
}

}  // namespace nstring
