// Fixtures of the content-map and facade tests: a recording accessor that
// keeps a byte image and logs every call exactly, the calibration ranges,
// and the one helper that builds and locates a map for a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "primitives/eeprom/tEEPROMAccessor.h"
#include "primitives/eeprom/tKcalEEPROMContentMap.h"
#include "support/status.h"
#include "support/tPhysicalValue.h"

namespace nFacadeTest {

// A byte image behind the accessor interface. Every call is logged as one
// line ("writeCached 0x100 2 ff ff"); a call can be made to fail.
class tRecordingAccessor final : public tEEPROMAccessor {
 public:
  explicit tRecordingAccessor(uint32_t size) : bytes(size, 0xEE) {}

  void read(uint32_t a, uint32_t n, uint8_t* b, uint32_t mode, tStatus2& s) override { out("read", a, n, b, mode, s); }
  void readCached(uint32_t a, uint32_t n, uint8_t* b, uint32_t mode, tStatus2& s) override {
    out("readCached", a, n, b, mode, s);
  }
  void write(uint32_t a, uint32_t n, const uint8_t* b, uint32_t mode, tStatus2& s) override {
    in("write", a, n, b, mode, s);
  }
  void writeCached(uint32_t a, uint32_t n, const uint8_t* b, uint32_t mode, tStatus2& s) override {
    in("writeCached", a, n, b, mode, s);
  }
  void reload(tStatus2& s) override { plain("reload", s); }
  void commit(tStatus2& s) override { plain("commit", s); }
  void openForRead(tStatus2& s) override { plain("openForRead", s); }
  void openForWrite(tStatus2& s) override { plain("openForWrite", s); }
  void close(tStatus2& s) override { plain("close", s); }

  std::vector<uint8_t> bytes;
  std::vector<std::string> log;
  // The operation that fails (with failCode), "" for none.
  std::string failOn;
  int32_t failCode = kErrHardwareTimeout;
  // Calls seen while the status already held an error.
  uint32_t callsOnFailedStatus = 0;

 private:
  bool enter(const char* op, std::string line, tStatus2& s) {
    if (failed(s)) ++callsOnFailedStatus;
    log.push_back(std::move(line));
    if (failOn == op) {
      setStatus(s, failCode, "test", 1);
      return false;
    }
    return !failed(s);
  }
  static std::string line(const char* op, uint32_t a, uint32_t n) {
    char text[64];
    std::snprintf(text, sizeof text, "%s 0x%x %u", op, a, n);
    return text;
  }
  static std::string withBytes(std::string text, const uint8_t* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x", b[i]);
      text += hex;
    }
    return text;
  }
  bool inRange(uint32_t a, uint32_t n, tStatus2& s) {
    if (uint64_t{a} + n <= bytes.size()) return true;
    setStatus(s, kErrRangeOutsideStorage, "test", 2);
    return false;
  }
  void out(const char* op, uint32_t a, uint32_t n, uint8_t* b, uint32_t mode, tStatus2& s) {
    EXPECT_EQ(mode, 1u) << "the maps ask for store byte order";
    if (!enter(op, line(op, a, n), s) || !inRange(a, n, s)) return;
    std::memcpy(b, bytes.data() + a, n);
  }
  void in(const char* op, uint32_t a, uint32_t n, const uint8_t* b, uint32_t mode, tStatus2& s) {
    EXPECT_EQ(mode, 1u) << "the maps ask for store byte order";
    if (!enter(op, withBytes(line(op, a, n), b, n), s) || !inRange(a, n, s)) return;
    std::memcpy(bytes.data() + a, b, n);
  }
  void plain(const char* op, tStatus2& s) { enter(op, op, s); }
};

inline tPhysicalValueRange symmetric(int32_t mantissa, int16_t exponent) {
  return {{-mantissa, exponent, 1}, {mantissa, exponent, 1}};
}

inline tStorageProfile profileWithBlocks(uint32_t n, uint32_t busKind = 7) {
  tStorageProfile p;
  p.busKind = busKind;
  p.storeSize = 0x10000;
  p.hasCalibration = true;
  p.calibration = {n, 98, 46};
  return p;
}

// Area 14693 at a14693, area 14694 at a14694, each `areaSize` bytes;
// strings at `strings`.
struct tKcalPlace {
  uint32_t a14693 = 0x1000;
  uint32_t a14694 = 0x2000;
  uint32_t areaSize = 1106;
  uint32_t strings = 0x3000;
};

// The one place a test gets a located calibration map: the calibration
// layout's own locate, which the board maps replace by their store's.
inline void locateKcal(tKcalEEPROMContentMap& map, const tKcalPlace& place, tStatus2& status) {
  const uint32_t layout[8] = {place.a14693, place.areaSize, place.a14694, place.areaSize,
                              place.strings, place.strings + 20, 20, 10};
  map.tKcalEEPROMContentMap::locate(layout, status);
}

}  // namespace nFacadeTest
