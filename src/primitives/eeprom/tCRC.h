// The one CRC of every stored structure of the boards' EEPROMs and flashes
// (EEPROM regions, flash copies, the device-specific node): polynomial
// 0x8005, most significant bit first, register preset to 0xFFFF, and a zero
// byte run through after every data byte; no reflection, no final XOR.
// Stored CRCs are little-endian. The bytes "abc" give 0x9AAA.
#pragma once

#include <cstdint>

class tMemoryCache;
class tStatus2;

class tCRC {
 public:
  static constexpr uint16_t kInitial = 0xFFFF;

  tCRC() = default;

  // The table entry: the register after i << 8 was shifted through eight
  // steps.
  static uint16_t tableEntry(uint8_t index);

  void add(uint8_t byte);
  void add(const uint8_t* begin, const uint8_t* end);
  uint16_t value() const { return _value; }

  // 0xFFFF when the status already holds an error or the range is empty.
  static uint16_t of(const uint8_t* begin, const uint8_t* end, tStatus2& status);
  // Over cache bytes [start, start + length); a range past the cache gives
  // kErrRangeOutsideStorage and 0xFFFF.
  static uint16_t of(const tMemoryCache& cache, uint32_t start, uint32_t length, tStatus2& status);

 private:
  uint16_t _value = kInitial;
};
