// The input of the eepromImage fuzz target, shared with the test that makes
// its seed corpus from the image builder:
//
//   byte 0     store: 0 bridge EEPROM (2048 bytes), 1 serial flash with the
//              Quartz strategy, 2 serial flash with the firmware-updatable
//              strategy, 3 remote store (node at address 4)
//   byte 1     bit 0 the product has calibration data; bit 1 the node is
//              read through the cache; bit 2 a flash commit follows the load
//   byte 2     N, AI calibration blocks (taken mod 33)
//   bytes 3-4  C2, little-endian (low 10 bits)
//   bytes 5-6  C3, little-endian (low 10 bits)
//   then       the image; a flash is the image rounded up to whole sectors
//              (at most 1 MiB), the bridge EEPROM 2048 bytes, a remote store
//              the image (at most 64 KiB); missing bytes read 0xFF
#pragma once

#include <cstdint>
#include <vector>

namespace nEepromImageInput {

inline constexpr uint8_t kBridge = 0;
inline constexpr uint8_t kQuartzFlash = 1;
inline constexpr uint8_t kUpdatableFlash = 2;
inline constexpr uint8_t kRemote = 3;

inline constexpr uint8_t kCalibration = 1;
inline constexpr uint8_t kCached = 2;
inline constexpr uint8_t kCommit = 4;

inline constexpr uint32_t kHeaderBytes = 7;

inline std::vector<uint8_t> encode(uint8_t store, uint8_t flags, uint8_t n, uint16_t c2, uint16_t c3,
                                   const std::vector<uint8_t>& image) {
  std::vector<uint8_t> input = {store,
                                flags,
                                n,
                                static_cast<uint8_t>(c2),
                                static_cast<uint8_t>(c2 >> 8),
                                static_cast<uint8_t>(c3),
                                static_cast<uint8_t>(c3 >> 8)};
  input.insert(input.end(), image.begin(), image.end());
  return input;
}

}  // namespace nEepromImageInput
