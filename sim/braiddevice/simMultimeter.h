// The student device's multimeter control (tDMMControl, class 3216, object
// 0) on a simulated USB board. Method 8 opens it (no payload); 9 takes the
// two configuration bytes (u8, u8); 10 takes two u32 and answers the status
// block and a byte block: the chip's 11 reading bytes, or, on a test's cue
// for the next reading, that many bytes fewer or more (the extra bytes are
// 0xEE). Every request is decoded strictly by the board (a payload of
// another shape is kSimMalformedPayload) and kept here.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "braiddevice/simBraidBoard.h"

namespace nSim {

struct tSimMultimeterRead {
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t sent = 0;  // reading bytes in the reply
};

class tSimMultimeter {
 public:
  static constexpr uint16_t kClass = 3216;
  enum : uint8_t { kOpenMethod = 8, kConfigureMethod = 9, kReadMethod = 10 };
  static constexpr uint32_t kReadingBytes = 11;

  // Registers class 3216 on the board, which must outlive it.
  explicit tSimMultimeter(tSimBraidBoard& board);
  tSimMultimeter(const tSimMultimeter&) = delete;
  tSimMultimeter& operator=(const tSimMultimeter&) = delete;

  // The next reading's reply carries `by` bytes fewer (negative: more).
  void shapeNextReading(int32_t by) { _shapes.push_back(by); }

  std::vector<uint8_t> reading{0x02, 0x31, 0x32, 0x33, 0x34, 0x35, 0x3B, 0x30, 0x00, 0x0D, 0x0A};
  uint32_t opens = 0;
  std::vector<std::vector<uint8_t>> configurations;
  std::vector<tSimMultimeterRead> reads;

 private:
  std::deque<int32_t> _shapes;
};

}  // namespace nSim
