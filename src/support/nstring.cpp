#include "support/nstring.h"

#include "support/status.h"
#include "support/tStatusRecord.h"

namespace nstring {
namespace {

constexpr const char* kSource = "qza/nstring";

void raise(tStatus& record, int32_t code, uint32_t line) { record.setCode(code, kModuleComponent, kSource, line); }

}  // namespace

void assignNarrowToWide(const char* source, uint64_t length, tFrameworkWideString& target, tStatus& record) {
  if (record.isError()) return;
  if (length == 0) {
    if (!target.empty()) target.clear();
    return;
  }
  target.resize(static_cast<size_t>(length));
  if (target.failed()) raise(record, -50352, 1020);
  if (record.isError()) return;
  copyNarrowToWide(source, length, target.empty() ? nullptr : target.data(), target.size(), record, kCopyCounted);
}

uint64_t copyNarrowToWide(const char* source, uint64_t sourceLength, char16_t* target, uint64_t targetLength,
                          tStatus& record, uint32_t mode) {
  if (record.isError()) return 0;
  uint64_t n = sourceLength < targetLength ? sourceLength : targetLength;
  if (mode == kCopyCounted) {
    if (target == nullptr) return sourceLength;
    for (uint64_t i = 0; i < n; ++i) target[i] = widen(source[i]);
    if (n != sourceLength) raise(record, -52019, 2348);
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
    bool cutShort = count < sourceLength && source[count] != '\0';
    if (!cutShort && count < targetLength) {
      target[count] = 0;
      return count;
    }
    raise(record, -52019, 2369);
    return count;
  }
  return 0;
}

}  // namespace nstring
