#include "primitives/eeprom/tCRC.h"

#include <array>
#include <cstddef>

#include "support/status.h"
#include "support/tMemoryCache.h"

namespace {

constexpr const char* kSource = "tCRC";

// kTables[k][x]: what the byte x contributes to the register when k zero
// bytes of the stream follow it. kTables[0] is the byte table. The register
// takes a zero byte after every data byte, so eight data bytes are sixteen
// stream bytes: data byte i sits at stream byte 2i and is followed by 15 - 2i
// of them, and the register's own low byte (entering at stream byte 1) by 14.
// Slicing eight data bytes at a time turns sixteen dependent lookups into
// nine independent ones.
constexpr uint32_t kSlice = 8;
constexpr uint32_t kTableCount = 2 * kSlice;

constexpr uint16_t zeroByte(uint16_t crc, const std::array<uint16_t, 256>& table) {
  return static_cast<uint16_t>(table[crc >> 8] ^ (crc << 8));
}

constexpr std::array<std::array<uint16_t, 256>, kTableCount> makeTables() {
  std::array<std::array<uint16_t, 256>, kTableCount> tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    for (int step = 0; step < 8; ++step) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1;
    tables[0][i] = static_cast<uint16_t>(crc);
  }
  for (uint32_t k = 1; k < kTableCount; ++k) {
    for (uint32_t i = 0; i < 256; ++i) tables[k][i] = zeroByte(tables[k - 1][i], tables[0]);
  }
  return tables;
}

constexpr auto kTables = makeTables();
constexpr const std::array<uint16_t, 256>& kTable = kTables[0];

// One data byte and its zero byte: sixteen stream bits, which replace the
// whole register.
inline uint16_t addByte(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>(kTables[1][(crc >> 8) ^ byte] ^ kTable[crc & 0xFF]);
}

}  // namespace

uint16_t tCRC::tableEntry(uint8_t index) { return kTable[index]; }

void tCRC::add(uint8_t byte) { _value = addByte(_value, byte); }

void tCRC::add(const uint8_t* begin, const uint8_t* end) {
  uint16_t crc = _value;
  const uint8_t* p = begin;
  for (; end - p >= static_cast<ptrdiff_t>(kSlice); p += kSlice) {
    crc = static_cast<uint16_t>(kTables[15][(crc >> 8) ^ p[0]] ^ kTables[14][crc & 0xFF] ^ kTables[13][p[1]] ^
                                kTables[11][p[2]] ^ kTables[9][p[3]] ^ kTables[7][p[4]] ^ kTables[5][p[5]] ^
                                kTables[3][p[6]] ^ kTables[1][p[7]]);
  }
  for (; p != end; ++p) crc = addByte(crc, *p);
  _value = crc;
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
