#include "support/tMemoryCache.h"

#include <cstring>

namespace {

constexpr const char* kFile = "tMemoryCache";
constexpr const char* kContainerFile = "status/stlCheckStatus";
constexpr uint32_t kOutsideLine = 375;

}  // namespace

tMemoryCache::tMemoryCache(uint32_t size, uint8_t fill, const tStatusRef& status) : _size(size) {
  if (_bytes.reserve(size)) _bytes.insert(0, size, fill);
  _dirty.append(size, false);
  if (status.isError()) return;
  if (size == 0) {
    setStatus(status, -50005, kFile, 52);
    return;
  }
  checkStorage(status);
}

tMemoryCache::~tMemoryCache() = default;

bool tMemoryCache::isDirty(uint32_t offset) const { return offset < _dirty.size() && _dirty.test(offset); }

bool tMemoryCache::checkStorage(const tStatusRef& status) const {
  if (!_bytes.failed() && !_dirty.failed()) return true;
  setStatus(status, -50352, kContainerFile, 26);
  return false;
}

bool tMemoryCache::checkRange(uint32_t begin, uint32_t end, const tStatusRef& status) const {
  if (begin >= _size || end >= _size) {
    setStatus(status, -50007, kFile, kOutsideLine);
    return false;
  }
  if (begin > end) {
    setStatus(status, -50007, kFile, 403);
    return false;
  }
  return true;
}

size_t tMemoryCache::position(uint32_t offset, size_t vectorEnd, const tStatusRef& status) const {
  if (offset < _size) return offset;
  setStatus(status, -50007, kFile, kOutsideLine);
  return vectorEnd;
}

uint8_t tMemoryCache::readByte(uint32_t offset, const tStatusRef& status) const {
  if (status.isError()) return 0;
  size_t at = position(offset, _bytes.size(), status);
  if (status.isError()) return 0;
  if (at >= _bytes.size()) {
    setStatus(status, -50150, kFile, 83);
    return 0;
  }
  return _bytes[at];
}

void tMemoryCache::read(uint32_t begin, uint32_t end, uint8_t* buffer, const tStatusRef& status) const {
  if (status.isError() || !checkRange(begin, end, status)) return;
  if (buffer == nullptr) {
    setStatus(status, -50004, kFile, 109);
    return;
  }
  if (!checkStorage(status)) return;
  std::memcpy(buffer, _bytes.data() + begin, static_cast<size_t>(end - begin) + 1);
}

void tMemoryCache::writeByte(uint32_t offset, uint8_t value, const tStatusRef& status) {
  if (status.isError()) return;
  size_t at = position(offset, _bytes.size(), status);
  if (status.isError()) return;
  if (at >= _bytes.size() || at >= _dirty.size()) {
    setStatus(status, -50150, kFile, 143);
    return;
  }
  if (_bytes[at] == value) return;
  _bytes[at] = value;
  _dirty.set(at);
}

void tMemoryCache::write(uint32_t begin, uint32_t end, const uint8_t* buffer, const tStatusRef& status) {
  if (status.isError() || !checkRange(begin, end, status)) return;
  if (buffer == nullptr) {
    setStatus(status, -50004, kFile, 175);
    return;
  }
  if (!checkStorage(status)) return;
  for (size_t i = begin; i <= end; ++i, ++buffer) {
    if (_bytes[i] == *buffer) continue;
    _bytes[i] = *buffer;
    _dirty.set(i);
  }
}

void tMemoryCache::commit(iMemoryCommitStrategy& writer, uint32_t begin, uint32_t end, const tStatusRef& status) {
  if (status.isError() || !checkRange(begin, end, status) || !checkStorage(status)) return;
  size_t first = SIZE_MAX;
  size_t last = 0;
  for (size_t i = begin; i <= end && status.isNotError(); ++i) {
    if (!_dirty.test(i)) continue;
    const uint8_t* byte = _bytes.data() + i;
    writer.commit(byte, byte + 1, static_cast<uint32_t>(i), 1, status);
    if (first == SIZE_MAX) first = i;
    last = i;
  }
  if (status.isError() || first == SIZE_MAX) return;
  _dirty.assign(first, last - first + 1, false);
}

void tMemoryCache::commitAll(iMemoryCommitStrategy& writer, const tStatusRef& status) {
  if (status.isError() || !checkStorage(status)) return;
  writer.commit(_bytes.data(), _bytes.end(), 0, _size, status);
  if (status.isNotError()) clearAllDirty(status);
}

void tMemoryCache::clearDirty(uint32_t begin, uint32_t end, const tStatusRef& status) {
  if (status.isError() || !checkRange(begin, end, status) || !checkStorage(status)) return;
  _dirty.assign(begin, static_cast<size_t>(end - begin) + 1, false);
}

void tMemoryCache::clearAllDirty(const tStatusRef& status) { clearDirty(0, _size - 1, status); }
