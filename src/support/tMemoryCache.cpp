/*
 * Keeps a byte array and a parallel bit vector; writes set a bit only where a value changes, and
 * the commit methods hand bytes to a writer and clear bits once it succeeded. Range methods first
 * validate the inclusive range, then confirm that both vectors got their memory, and only then
 * touch the data. A failed allocation still leaves an object with its full _size, which is why the
 * accessors check storage again.
 */
#include "support/tMemoryCache.h"

#include <cstring>

namespace {

// The cache's fixed report source and lines: the EEPROM code keeps the
// records it reports into.
constexpr const char* kFile = "tMemoryCache";
constexpr uint32_t kLineEmptyCache = 52;
constexpr uint32_t kLineByteNotHeld = 83;
constexpr uint32_t kLineNoReadBuffer = 109;
constexpr uint32_t kLineByteNotWritable = 143;
constexpr uint32_t kLineNoWriteBuffer = 175;
constexpr uint32_t kOutsideLine = 375;
constexpr uint32_t kLineReversedRange = 403;

}  // namespace

tMemoryCache::tMemoryCache(uint32_t size, uint8_t fill, const tStatusRef& status) : _size(size) {
  if (_bytes.reserve(size)) _bytes.insert(0, size, fill);
  _dirty.append(size, false);
  // The vectors are filled before this test, so an object constructed under an earlier error still
  // gets its image.
  if (failed(status)) return;
  if (size == 0) {
    setStatus(status, kErrValueTooLarge, kFile, kLineEmptyCache);
    return;
  }
  checkStorage(status);
}

tMemoryCache::~tMemoryCache() = default;

bool tMemoryCache::isDirty(uint32_t offset) const { return offset < _dirty.size() && _dirty.test(offset); }

bool tMemoryCache::checkStorage(const tStatusRef& status) const {
  if (!_bytes.failed() && !_dirty.failed()) return true;
  setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
  return false;
}

bool tMemoryCache::checkRange(uint32_t begin, uint32_t end, const tStatusRef& status) const {
  // Bounds come before order, so a range that is both outside and reversed reports the outside
  // line. A cache of 16 bytes accepts [0, 15] and refuses an end of 16.
  if (begin >= _size || end >= _size) {
    setStatus(status, kErrRangeOutsideStorage, kFile, kOutsideLine);
    return false;
  }
  if (begin > end) {
    setStatus(status, kErrRangeOutsideStorage, kFile, kLineReversedRange);
    return false;
  }
  return true;
}

size_t tMemoryCache::position(uint32_t offset, size_t vectorEnd, const tStatusRef& status) const {
  if (offset < _size) return offset;
  setStatus(status, kErrRangeOutsideStorage, kFile, kOutsideLine);
  return vectorEnd;
}

uint8_t tMemoryCache::readByte(uint32_t offset, const tStatusRef& status) const {
  if (failed(status)) return 0;
  size_t at = position(offset, _bytes.size(), status);
  if (failed(status)) return 0;
  // The offset is already known to be inside the cache, so this catches an array shorter than
  // _size, as after a failed allocation.
  if (at >= _bytes.size()) {
    setStatus(status, kErrNotAllowed, kFile, kLineByteNotHeld);
    return 0;
  }
  return _bytes[at];
}

void tMemoryCache::read(uint32_t begin, uint32_t end, uint8_t* buffer, const tStatusRef& status) const {
  if (failed(status) || !checkRange(begin, end, status)) return;
  if (buffer == nullptr) {
    setStatus(status, kErrMissingObject, kFile, kLineNoReadBuffer);
    return;
  }
  if (!checkStorage(status)) return;
  // Both ends are inclusive, hence the added one: [4, 7] copies 4 bytes.
  std::memcpy(buffer, _bytes.data() + begin, static_cast<size_t>(end - begin) + 1);
}

void tMemoryCache::writeByte(uint32_t offset, uint8_t value, const tStatusRef& status) {
  if (failed(status)) return;
  size_t at = position(offset, _bytes.size(), status);
  if (failed(status)) return;
  // Both vectors are checked because the byte and its dirty bit are changed together.
  if (at >= _bytes.size() || at >= _dirty.size()) {
    setStatus(status, kErrNotAllowed, kFile, kLineByteNotWritable);
    return;
  }
  // Leaves the dirty bit as it is: a byte already dirty stays so, even if a write restores its
  // earlier value.
  if (_bytes[at] == value) return;
  _bytes[at] = value;
  _dirty.set(at);
}

void tMemoryCache::write(uint32_t begin, uint32_t end, const uint8_t* buffer, const tStatusRef& status) {
  if (failed(status) || !checkRange(begin, end, status)) return;
  if (buffer == nullptr) {
    setStatus(status, kErrMissingObject, kFile, kLineNoWriteBuffer);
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
  if (failed(status) || !checkRange(begin, end, status) || !checkStorage(status)) return;
  // SIZE_MAX marks that no dirty byte was found, since 0 is a valid offset.
  size_t first = SIZE_MAX;
  size_t last = 0;
  for (size_t i = begin; i <= end && !failed(status); ++i) {
    if (!_dirty.test(i)) continue;
    const uint8_t* byte = _bytes.data() + i;
    // The pointers are half-open, unlike the inclusive offsets of this class, so byte + 1 ends a
    // one-byte piece.
    writer.commit(byte, byte + 1, static_cast<uint32_t>(i), 1, status);
    if (first == SIZE_MAX) first = i;
    last = i;
  }
  if (failed(status) || first == SIZE_MAX) return;
  // Clears one span instead of single bits; the bits between were already clear. Dirty bytes 3 and
  // 7 give a span of 5 from offset 3.
  _dirty.assign(first, last - first + 1, false);
}

void tMemoryCache::commitAll(iMemoryCommitStrategy& writer, const tStatusRef& status) {
  if (failed(status) || !checkStorage(status)) return;
  writer.commit(_bytes.data(), _bytes.end(), 0, _size, status);
  // Bits are cleared only after the writer succeeded, so a failed write leaves the record of what
  // is pending.
  if (!failed(status)) clearAllDirty(status);
}

void tMemoryCache::clearDirty(uint32_t begin, uint32_t end, const tStatusRef& status) {
  if (failed(status) || !checkRange(begin, end, status) || !checkStorage(status)) return;
  _dirty.assign(begin, static_cast<size_t>(end - begin) + 1, false);
}

// For size 0 the subtraction wraps to 0xFFFFFFFF, and checkRange() refuses the range because no
// offset is below 0.
void tMemoryCache::clearAllDirty(const tStatusRef& status) { clearDirty(0, _size - 1, status); }
