// The data endpoints of a simulated USB board: one endpoint manager
// (tEndpointManager, class 764) and one signal-streaming object
// (SignalStreaming, class 2) per endpoint id. An endpoint manager is closed,
// open or started; method 8 opens it with a mode and a size, 9 starts, 10
// stops, 11 closes. A test can have the next close answered with the
// device's "no such endpoint function" code, and reads the counts the host
// reported, one-way or called, in order.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "braiddevice/simBraidBoard.h"

namespace nSim {

inline constexpr int32_t kSimEndpointUnsupported = -225229;
// A method the endpoint's state does not allow (start while closed, open
// while open).
inline constexpr int32_t kSimEndpointWrongState = -225321;

enum class tSimEndpointState { kClosed, kOpen, kStarted };

struct tSimEndpoint {
  tSimEndpointState state = tSimEndpointState::kClosed;
  uint8_t mode = 0;
  uint8_t size = 0;
  uint32_t opens = 0;
  uint32_t closes = 0;
};

struct tSimStreamingCount {
  uint16_t objectId;
  uint8_t methodId;
  uint32_t count;
  bool called;  // reply requested
};

class tSimEndpoints {
 public:
  static constexpr uint16_t kManagerClass = 764;
  static constexpr uint16_t kStreamingClass = 2;

  // Registers both classes on the board for the endpoint ids. The board
  // must outlive it.
  tSimEndpoints(tSimBraidBoard& board, std::set<uint16_t> endpointIds);
  tSimEndpoints(const tSimEndpoints&) = delete;
  tSimEndpoints& operator=(const tSimEndpoints&) = delete;

  // The next close of the endpoint closes it and answers
  // kSimEndpointUnsupported.
  void answerNextCloseUnsupported(uint16_t endpointId);

  // Copies: a board behind a socket serves on a thread of its own.
  tSimEndpoint endpoint(uint16_t endpointId) const;
  std::vector<tSimStreamingCount> counts() const;
  uint32_t oneWayCounts() const;
  uint32_t calledCounts() const;

 private:
  int32_t manage(tSimCall& call);
  int32_t count(tSimCall& call);

  mutable std::mutex _lock;
  std::map<uint16_t, tSimEndpoint> _endpoints;
  std::set<uint16_t> _unsupportedClose;
  std::vector<tSimStreamingCount> _counts;
};

}  // namespace nSim
