// The simulated student device's multimeter control (class 3216): the two
// configuration bytes of method 9 decoded strictly, and method 10's reading
// block as the test shapes it (exact, shorter, longer).
#include <gtest/gtest.h>

#include <vector>

#include "braiddevice/simMultimeter.h"

namespace {

// A request frame of method `method` on object 0 with the payload, padded
// to whole words (byte 1 says how many pad bytes follow).
std::vector<uint8_t> request(uint8_t method, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame = {1, 0, 1, method, 0x0C, 0x90, 0, 0};
  frame.insert(frame.end(), payload.begin(), payload.end());
  const uint8_t pad = static_cast<uint8_t>((4 - frame.size() % 4) % 4);
  frame[1] = pad;
  frame.resize(frame.size() + pad, 0);
  return frame;
}
int32_t statusOf(const std::vector<uint8_t>& reply) {
  if (reply.size() < 8 || reply[7] <= 2) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(reply[8]) << 24 | reply[9] << 16 | reply[10] << 8 | reply[11]);
}
// The byte block behind a two-byte success status block.
std::vector<uint8_t> blockOf(const std::vector<uint8_t>& reply) {
  if (reply.size() < 10) return {};
  const size_t length = static_cast<size_t>(reply[8] << 8 | reply[9]);
  if (length < 2 || reply.size() < 10 + length - 2) return {};
  return std::vector<uint8_t>(reply.begin() + 10, reply.begin() + 10 + static_cast<std::ptrdiff_t>(length - 2));
}

TEST(SimMultimeter, ConfigurationBytesAreDecodedStrictly) {
  nSim::tSimBraidBoard board;
  nSim::tSimMultimeter meter(board);
  EXPECT_EQ(statusOf(board.answer(request(9, {0x02, 0x03}))), 0);
  ASSERT_EQ(meter.configurations.size(), 1u);
  EXPECT_EQ(meter.configurations[0], (std::vector<uint8_t>{0x02, 0x03}));
  EXPECT_EQ(statusOf(board.answer(request(9, {0x02}))), nSim::kSimMalformedPayload);
  EXPECT_EQ(statusOf(board.answer(request(8, {}))), 0);
  EXPECT_EQ(meter.opens, 1u);
}

TEST(SimMultimeter, ReadingBlocksAsShaped) {
  nSim::tSimBraidBoard board;
  nSim::tSimMultimeter meter(board);
  const std::vector<uint8_t> args = {0, 0, 0, 1, 0, 0, 0, 7};
  EXPECT_EQ(blockOf(board.answer(request(10, args))), meter.reading);
  meter.shapeNextReading(2);
  EXPECT_EQ(blockOf(board.answer(request(10, args))).size(), 9u);
  meter.shapeNextReading(-2);
  const std::vector<uint8_t> longer = blockOf(board.answer(request(10, args)));
  ASSERT_EQ(longer.size(), 13u);
  EXPECT_EQ(longer[12], 0xEE);
  ASSERT_EQ(meter.reads.size(), 3u);
  EXPECT_EQ(meter.reads[0].a, 1u);
  EXPECT_EQ(meter.reads[0].b, 7u);
  EXPECT_EQ(statusOf(board.answer(request(10, {0, 0, 0, 1}))), nSim::kSimMalformedPayload);
}

}  // namespace
