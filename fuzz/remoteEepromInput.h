// The input of the remoteEeprom fuzz target, shared with the test that
// makes its seed corpus from the image builder:
//
//   byte 0     bits 0-1 the content map: 0 Onyx layout read from the cache
//              (EEPROM kind 3), 1 student device (9), 2 USB Jasper (11),
//              3 none (the store alone); bit 2 a field write and commit
//              follow the load; bit 3 the input's image is written whole
//              (writeImage) at the end
//   bytes 1-2  read chunk, little-endian, taken mod 4097 (0 is refused)
//   bytes 3-4  write chunk, little-endian, taken mod 4097
//   byte 5     a fault in the device's replies: bits 0-4 which reply
//              (counting every reply, 31: none), bits 5-7 what (see kFault*)
//   byte 6     N, AI calibration blocks (taken mod 9)
//   then       the image in the device's store; the store is the image's
//              length (16 to 8192 bytes; missing bytes read 0xFF)
#pragma once

#include <cstdint>
#include <vector>

namespace nRemoteEepromInput {

inline constexpr uint8_t kMapOnyx = 0;
inline constexpr uint8_t kMapStudent = 1;
inline constexpr uint8_t kMapUSBJasper = 2;
inline constexpr uint8_t kMapNone = 3;
inline constexpr uint8_t kCommit = 4;
inline constexpr uint8_t kWriteImage = 8;

inline constexpr uint8_t kNoFault = 31;
// The results one byte short, one byte long; the board's error
// kErrRemoteFlashWriteRefused instead of the results; the first length word of
// the results raised by 0x100 (past the frame), or set to 1 (below its own
// size); a status block that claims more bytes than the frame holds; a warning
// with the results; the state byte that never switches.
inline constexpr uint8_t kFaultShort = 0;
inline constexpr uint8_t kFaultLong = 1;
inline constexpr uint8_t kFaultRefused = 2;
inline constexpr uint8_t kFaultLengthPastFrame = 3;
inline constexpr uint8_t kFaultLengthBelowItself = 4;
inline constexpr uint8_t kFaultStatusPastFrame = 5;
inline constexpr uint8_t kFaultWarning = 6;
inline constexpr uint8_t kFaultNoSwitch = 7;

inline constexpr uint32_t kHeaderBytes = 7;
inline constexpr uint32_t kSmallestStore = 16;
inline constexpr uint32_t kLargestStore = 8192;

inline constexpr uint8_t fault(uint8_t reply, uint8_t what) { return static_cast<uint8_t>(reply | what << 5); }

inline std::vector<uint8_t> encode(uint8_t flags, uint16_t readChunk, uint16_t writeChunk, uint8_t faultByte,
                                   uint8_t n, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> input = {flags,
                                static_cast<uint8_t>(readChunk),
                                static_cast<uint8_t>(readChunk >> 8),
                                static_cast<uint8_t>(writeChunk),
                                static_cast<uint8_t>(writeChunk >> 8),
                                faultByte,
                                n};
  input.insert(input.end(), image.begin(), image.end());
  return input;
}

}  // namespace nRemoteEepromInput
