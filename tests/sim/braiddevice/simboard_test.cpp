// The simulated board's input FIFO class has one handler whoever uses it:
// the board's own FIFO (object 2) keeps answering its clear when the input
// timing device adds its objects, and those objects take every method of
// the class. The student device's fault events go out the same way from
// both users. The routing objects apply a request whole or not at all.
#include <gtest/gtest.h>

#include <vector>

#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simEndpoints.h"
#include "braiddevice/simInputTiming.h"
#include "braiddevice/simRoutable.h"

namespace {

// A request frame of the class, object and method with no payload.
std::vector<uint8_t> request(uint16_t classId, uint16_t objectId, uint8_t methodId) {
  // Class and object go out high byte first: class 1361 is 0x0551 and becomes 05 51. Byte 1 counts
  // the pad bytes at the end of the frame and byte 2 is 1 when a reply is wanted, so tests that
  // need padding or a one-way message patch these two bytes afterwards.
  return {1, 0, 1, methodId, static_cast<uint8_t>(classId >> 8), static_cast<uint8_t>(classId),
          static_cast<uint8_t>(objectId >> 8), static_cast<uint8_t>(objectId)};
}
// The board's status in a reply (0 for the two-byte success block).
int32_t statusOf(const std::vector<uint8_t>& reply) {
  // A reply too short to hold a status also reads as 0, so a test that expects no reply has to
  // check for an empty one itself.
  if (reply.size() < 8 || reply[7] <= 2) return 0;
  // The top byte is widened to unsigned before its shift, since as a promoted int a value from
  // 0x80 up would run into the sign bit. The final cast makes codes negative again: FF FF FF F9
  // gives -7.
  return static_cast<int32_t>(static_cast<uint32_t>(reply[8]) << 24 | reply[9] << 16 | reply[10] << 8 | reply[11]);
}

// The board is asked once before the timing device exists and again after, because constructing
// the device is what adds objects 0, 1 and 3 to the class.
TEST(SimInputFIFOClass, OneHandlerServesTheBoardAndTheTimingDevice) {
  nSim::tSimBraidBoard board;
  EXPECT_EQ(statusOf(board.answer(request(1361, 2, 9))), 0);
  EXPECT_EQ(statusOf(board.answer(request(1361, 0, 9))), nSim::kSimUnknownObject) << "only the AI FIFO at first";
  nSim::tSimInputTimingDevice device(board, {0, 1, 2, 3});
  struct tCase {
    uint16_t objectId;
    uint8_t methodId;
  };
  // Method 9 is counted as a clear and method 10 as a flush. Object 2 gets both, to show that it
  // still answers once the device has joined.
  for (tCase c : {tCase{2, 9}, tCase{0, 9}, tCase{3, 10}, tCase{2, 10}}) {
    SCOPED_TRACE(std::to_string(c.methodId) + "@" + std::to_string(c.objectId));
    EXPECT_EQ(statusOf(board.answer(request(1361, c.objectId, c.methodId))), 0);
  }
  // The three clears are object 2 before the device was built, then objects 2 and 0 in the loop.
  // The request that was refused for object 0 is not counted.
  EXPECT_EQ(board.inputFIFO().clears, 3u) << "the board's count of clears goes on";
  EXPECT_EQ(device.fifo(2).clears, 2u);
  EXPECT_EQ(device.fifo(2).flushes, 1u);
  EXPECT_EQ(device.fifo(3).flushes, 1u);
  // Addresses are compared, not values: a copy with equal counts would pass a value check and
  // still drift apart later.
  EXPECT_EQ(&device.fifo(0), &board.inputFIFO().objects[0]) << "the device reads the board's state";
  EXPECT_EQ(statusOf(board.answer(request(1361, 2, 8))), nSim::kSimMalformedPayload) << "method 8 wants its payload";
}

// Method 9 of the routing objects with n route ids and m values.
std::vector<uint8_t> routes(uint16_t objectId, uint32_t n, uint32_t m) {
  // The payload is two arrays, each behind a 32-bit length that is 2 more than its data bytes: two
  // ids give 10, then 0x100 and 0x101. Both arrays hold the same numbers, so a route's id equals
  // its value. All parts are whole words, so the pad count stays 0.
  std::vector<uint8_t> frame = request(1281, objectId, 9);
  for (uint32_t count : {n, m}) {
    nSim::appendBE32(frame, 4 * count + 2);
    for (uint32_t i = 0; i < count; ++i) nSim::appendBE32(frame, 0x100 + i);
  }
  return frame;
}

TEST(SimRoutableClass, AppliesARequestWholeOrNotAtAll) {
  nSim::tSimBraidBoard board;
  nSim::tSimRoutable routing(board);
  struct tCase {
    const char* name;
    uint16_t objectId;
    uint32_t ids;
    uint32_t values;
    int32_t status;
  };
  // With 8 bytes for the two length words and 4 for each id and each value, 61 pairs take 496
  // bytes and 62 take 504, so these two cases enclose the default limit.
  const tCase cases[] = {
      {"61 pairs", 2, 61, 61, 0},
      {"62 pairs are more than the device takes", 1, 62, 62, nSim::kSimRoutesTooLong},
      {"arrays of different lengths", 1, 2, 1, nSim::kSimMalformedPayload},
      {"object 5 does not exist", 5, 1, 1, nSim::kSimUnknownObject},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Applied routes accumulate, so the list is emptied first and the size below counts this case
    // alone.
    routing.clear();
    EXPECT_EQ(statusOf(board.answer(routes(c.objectId, c.ids, c.values))), c.status);
    EXPECT_EQ(routing.routes().size(), c.status == 0 ? c.ids : 0u);
  }
  // Room for exactly two pairs: 8 + 16 = 24 bytes. Three pairs would take 32 and are refused.
  routing.setMaxPayload(8 + 4 * 2 * 2);
  EXPECT_EQ(statusOf(board.answer(routes(3, 3, 3))), nSim::kSimRoutesTooLong);
  EXPECT_EQ(statusOf(board.answer(routes(3, 2, 2))), 0);
  // The list was empty after the loop, whose last case is refused, so a size of 2 also shows that
  // the refused request for three pairs left none of them behind.
  const std::vector<nSim::tSimRoute> applied = routing.routes();
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[1].objectId, 3u);
  EXPECT_EQ(applied[1].routeId, 0x101u);
  EXPECT_EQ(applied[1].value, 0x101u);
}

}  // namespace

TEST(SimEndpointClasses, AnEndpointMovesClosedOpenStartedAndBack) {
  nSim::tSimBraidBoard board;
  nSim::tSimEndpoints endpoints(board, {3});
  // The open's payload is two bytes, mode 4 and size 32, followed by two zero bytes that fill the
  // word. Byte 1 of the header has to announce those two, or they would count as payload.
  std::vector<uint8_t> open = request(764, 3, 8);
  open.insert(open.end(), {4, 32, 0, 0});
  open[1] = 2;  // two bytes of padding
  struct tStep {
    const char* name;
    std::vector<uint8_t> frame;
    int32_t status;
    nSim::tSimEndpointState after;
  };
  // The steps share one endpoint and each starts from the state the previous one left, so their
  // order matters. Closing is accepted even when already closed, while opening twice or starting
  // before the open is refused. The last row addresses endpoint 4 but still checks that endpoint 3
  // has not moved.
  const tStep steps[] = {
      {"start while closed", request(764, 3, 9), nSim::kSimEndpointWrongState, nSim::tSimEndpointState::kClosed},
      {"open", open, 0, nSim::tSimEndpointState::kOpen},
      {"open again", open, nSim::kSimEndpointWrongState, nSim::tSimEndpointState::kOpen},
      {"start", request(764, 3, 9), 0, nSim::tSimEndpointState::kStarted},
      {"stop", request(764, 3, 10), 0, nSim::tSimEndpointState::kOpen},
      {"close", request(764, 3, 11), 0, nSim::tSimEndpointState::kClosed},
      {"close again", request(764, 3, 11), 0, nSim::tSimEndpointState::kClosed},
      {"another endpoint", request(764, 4, 11), nSim::kSimUnknownObject, nSim::tSimEndpointState::kClosed},
  };
  for (const tStep& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(statusOf(board.answer(step.frame)), step.status);
    EXPECT_EQ(endpoints.endpoint(3).state, step.after);
  }
  // Mode and size are those of the one accepted open; neither the refused second open nor the
  // closes changed them.
  EXPECT_EQ(endpoints.endpoint(3).mode, 4);
  EXPECT_EQ(endpoints.endpoint(3).size, 32);
  endpoints.answerNextCloseUnsupported(3);
  EXPECT_EQ(statusOf(board.answer(request(764, 3, 11))), nSim::kSimEndpointUnsupported) << "once";
  EXPECT_EQ(statusOf(board.answer(request(764, 3, 11))), 0);
}

TEST(SimEndpointClasses, TheStreamingLogTellsCalledFromOneWayCounts) {
  nSim::tSimBraidBoard board;
  nSim::tSimEndpoints endpoints(board, {0x102});
  std::vector<uint8_t> called = request(2, 2, 8);
  nSim::appendBE32(called, 7);
  std::vector<uint8_t> oneWay = request(2, 2, 9);
  nSim::appendBE32(oneWay, 9);
  // A zero in byte 2 asks for no reply, which makes the message one-way. The method number alone
  // does not decide this here.
  oneWay[2] = 0;
  EXPECT_EQ(statusOf(board.answer(called)), 0);
  EXPECT_TRUE(board.answer(oneWay).empty()) << "no reply to a one-way message";
  // Both kinds go into one log in order of arrival, so index 1 is the one-way count of 9.
  ASSERT_EQ(endpoints.counts().size(), 2u);
  EXPECT_EQ(endpoints.calledCounts(), 1u);
  EXPECT_EQ(endpoints.oneWayCounts(), 1u);
  EXPECT_EQ(endpoints.counts()[1].count, 9u);
  EXPECT_EQ(endpoints.counts()[1].methodId, 9);
}
