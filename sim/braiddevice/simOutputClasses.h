// The simulated board's output objects: the output FIFO (tOutputFIFO, class
// 1377) and output timing (tOutputTiming, class 1376) of objects 0 (AO) and
// 1 (CDO), and the student device's power-task status (class 3218, object
// 0). Each method's payload is decoded strictly, so a field of the wrong
// width or count is answered with kSimMalformedPayload.
//
// What a test controls: the board's status for a method (statusFor), the
// positions and counts methods 19, 23 and 24 answer, and events fired right
// after a chosen method was served (fireAfter) or whenever the test says
// (fireOutputTimingEvent, fireOutputFIFOEvent, fireStudentFault).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace nSim {

class tSimBraidBoard;

inline constexpr uint16_t kSimOutputTimingClass = 1376;
inline constexpr uint16_t kSimOutputFIFOClass = 1377;
inline constexpr uint16_t kSimStudentEventClass = 3217;
inline constexpr uint16_t kSimPowerTaskStatusClass = 3218;
inline constexpr uint16_t kSimStudentFaultEvent = 0xDEAD;

struct tSimOutputFIFOObject {
  uint32_t transferEnableCalls = 0;
  uint8_t transferEnable = 0;
  uint32_t programs = 0;
  std::vector<uint8_t> channelOrder;  // method 9's byte block
  uint8_t fifoMode = 0;
  uint8_t fifoFlag = 0;
  std::vector<std::vector<uint8_t>> sampleBlocks;  // method 10, as they came
  uint32_t starts = 0;                             // method 11
};

// Method 10's fields in their order.
struct tSimOutputCommit {
  uint32_t words[5] = {};  // segment count, first length, initial delay, interval, segment length
  uint8_t bytes[22] = {};  // request offsets 28 to 49
};

struct tSimOutputTimingObject {
  uint32_t method8Calls = 0;
  std::vector<uint8_t> method8Bytes;
  std::vector<uint32_t> method9Words;
  uint32_t commits = 0;
  tSimOutputCommit commit;
  uint32_t uncommits = 0;
  uint32_t arms = 0;
  uint8_t armEndpoint = 0;
  uint8_t armSampleCountFlag = 0;
  uint32_t starts = 0;
  uint8_t startWaitIdle = 0;
  uint32_t stops = 0;
  uint32_t disarms = 0;
  uint8_t trigger1Enable = 0;
  uint32_t strobes = 0;
  uint32_t updateInterval = 0;
  // Methods 20 (the watchdog's lines) and 21 (the correlated lines), every
  // mask as it came.
  std::vector<uint32_t> watchdogLines;
  std::vector<uint32_t> correlatedLines;
  bool committed = false;
  bool armed = false;
  bool running = false;
  // What methods 19 and 23 answer: U, S, the cycle flag, and E. Method 24
  // acknowledges the cycle flag and clears it.
  uint32_t updatePosition = 0;
  uint32_t segmentPosition = 0;
  uint8_t cycleEnded = 0;
  uint32_t cycles = 0;
  uint32_t positionQueries = 0;
  uint32_t cycleAcknowledges = 0;
  uint32_t cycleQueries = 0;
};

struct tSimOutputEvent {
  uint16_t classId;
  uint16_t objectId;
  uint16_t eventId;
  int32_t value;
};

struct tSimOutputState {
  tSimOutputFIFOObject fifo[2];
  tSimOutputTimingObject timing[2];
  uint32_t powerTaskQueries = 0;
  // The board's status for (class, method) instead of success, every time.
  std::map<std::pair<uint16_t, uint8_t>, int32_t> methodStatus;
  // Events the board fires right after it served (class, method), in order,
  // every time.
  std::multimap<std::pair<uint16_t, uint8_t>, tSimOutputEvent> after;

  void statusFor(uint16_t classId, uint8_t methodId, int32_t status) { methodStatus[{classId, methodId}] = status; }
  void fireAfter(uint16_t classId, uint8_t methodId, const tSimOutputEvent& event) {
    after.emplace(std::make_pair(classId, methodId), event);
  }
};

void fireOutputTimingEvent(tSimBraidBoard& board, uint16_t objectId, uint16_t eventId, int32_t value = 0);
void fireOutputFIFOEvent(tSimBraidBoard& board, uint16_t objectId, uint16_t eventId, int32_t value = 0);
void fireStudentFault(tSimBraidBoard& board, int32_t value, uint16_t eventId = kSimStudentFaultEvent);

}  // namespace nSim
