#include "primitives/eeprom/tCRC.h"

#include <array>

#include "support/status.h"
#include "support/tMemoryCache.h"

namespace {

constexpr const char* kSource = "tCRC";

constexpr std::array<uint16_t, 256> makeTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    for (int step = 0; step < 8; ++step) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1;
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();

}  // namespace

uint16_t tCRC::tableEntry(uint8_t index) { return kTable[index]; }

void tCRC::add(uint8_t byte) {
  // The data byte, then the zero byte that follows every one of them.
  const uint16_t x = static_cast<uint16_t>(kTable[((_value >> 8) ^ byte) & 0xFF] ^ (_value << 8));
  _value = static_cast<uint16_t>(kTable[x >> 8] ^ (x << 8));
}

void tCRC::add(const uint8_t* begin, const uint8_t* end) {
  for (const uint8_t* p = begin; p != end; ++p) add(*p);
}

uint16_t tCRC::of(const uint8_t* begin, const uint8_t* end, tStatus2& status) {
  tCRC crc;
  if (failed(status) || begin == nullptr || end <= begin) return crc.value();
  crc.add(begin, end);
  return crc.value();
}

uint16_t tCRC::of(const tMemoryCache& cache, uint32_t start, uint32_t length, tStatus2& status) {
  tCRC crc;
  if (failed(status)) return crc.value();
  if (uint64_t{start} + length > cache.getSize()) {
    setStatus(status, kErrRangeOutsideStorage, kSource, __LINE__);
    return kInitial;
  }
  const tStatusRef ref = tStatusRef::of(status);
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t byte = cache.readByte(start + i, ref);
    if (failed(status)) return kInitial;
    crc.add(byte);
  }
  return crc.value();
}
