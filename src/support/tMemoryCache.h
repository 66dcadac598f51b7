// In-memory image of a device memory (a board's EEPROM): a byte array of
// fixed size with one dirty bit per byte, so that only what changed is
// written back. Offsets are u32 from 0 to size - 1; ranges [begin, end] are
// inclusive. Every operation does nothing (and yields 0) when the status
// already holds an error.
#pragma once

#include <cstdint>

#include "support/bitVector.h"
#include "support/byteVector.h"
#include "support/commitStrategies.h"
#include "support/moduleNew.h"
#include "support/tStatusRecord.h"

class tMemoryCache : public tModuleObject {
 public:
  // Every byte takes the fill value, no byte is dirty. Size 0:
  // kErrValueTooLarge; a failed allocation: kErrOutOfMemory.
  tMemoryCache(uint32_t size, uint8_t fill, const tStatusRef& status);
  virtual ~tMemoryCache();
  tMemoryCache(const tMemoryCache&) = delete;
  tMemoryCache& operator=(const tMemoryCache&) = delete;

  uint32_t getSize() const { return _size; }
  // False for an offset outside the cache.
  bool isDirty(uint32_t offset) const;

  uint8_t readByte(uint32_t offset, const tStatusRef& status) const;
  void read(uint32_t begin, uint32_t end, uint8_t* buffer, const tStatusRef& status) const;
  // A byte that takes the value it already holds does not become dirty.
  void writeByte(uint32_t offset, uint8_t value, const tStatusRef& status);
  void write(uint32_t begin, uint32_t end, const uint8_t* buffer, const tStatusRef& status);

  // One writer call per dirty byte of the range. When a call fails, every
  // dirty bit stays set, so a later commit writes the same bytes again.
  void commit(iMemoryCommitStrategy& writer, uint32_t begin, uint32_t end, const tStatusRef& status);
  // The whole image in one writer call; clears every dirty bit on success.
  void commitAll(iMemoryCommitStrategy& writer, const tStatusRef& status);

  void clearDirty(uint32_t begin, uint32_t end, const tStatusRef& status);
  void clearAllDirty(const tStatusRef& status);

 private:
  bool checkRange(uint32_t begin, uint32_t end, const tStatusRef& status) const;
  // The range operations copy whole runs of bytes, so they refuse a cache
  // whose storage could not be had instead of reading a missing array.
  bool checkStorage(const tStatusRef& status) const;
  // Position of an offset in a vector of the cache (data or dirty bits);
  // the vector's end, with kErrRangeOutsideStorage, for an offset outside
  // the cache.
  size_t position(uint32_t offset, size_t vectorEnd, const tStatusRef& status) const;

  uint32_t _size;
  tByteVector _bytes;
  tBitVector _dirty;
};
