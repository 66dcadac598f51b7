/*
 * Keeps a small state machine for each endpoint and a log of the streaming counts reported to it.
 * Board calls enter through manage and count, which decode the payload before they take the lock,
 * so a malformed request changes nothing. Tests look at the results through accessors that return
 * copies. One mutex guards the endpoint map, the pending close answers and the log.
 */
#include "braiddevice/simEndpoints.h"

namespace nSim {

tSimEndpoints::tSimEndpoints(tSimBraidBoard& board, std::set<uint16_t> endpointIds) {
  std::set<uint16_t> streamingIds;
  for (uint16_t id : endpointIds) {
    _endpoints[id] = tSimEndpoint{};
    // Streaming objects go by the low byte of the endpoint id: 0x0181 becomes object 0x81. Ids
    // that share a low byte share one object.
    streamingIds.insert(id & 0xFFu);
  }
  tSimClass& managers = board.addClass(kManagerClass, "tEndpointManager").objects(endpointIds);
  for (uint8_t method = 8; method <= 11; ++method)
    managers.method(method, [this](tSimCall& call) { return manage(call); });
  board.addClass(kStreamingClass, "SignalStreaming")
      .objects(streamingIds)
      .method(8, [this](tSimCall& call) { return count(call); })
      .method(9, [this](tSimCall& call) { return count(call); });
}

void tSimEndpoints::answerNextCloseUnsupported(uint16_t endpointId) {
  std::lock_guard<std::mutex> hold(_lock);
  _unsupportedClose.insert(endpointId);
}

int32_t tSimEndpoints::manage(tSimCall& call) {
  uint8_t mode = 0, size = 0;
  if (call.methodId == 8) {
    mode = call.in.u8();
    size = call.in.u8();
  }
  // Methods 9 to 11 read nothing above, so any payload byte they carry is refused here.
  if (!call.in.finished()) return kSimMalformedPayload;
  std::lock_guard<std::mutex> hold(_lock);
  tSimEndpoint& e = _endpoints[call.objectId];
  switch (call.methodId) {
    case 8:
      if (e.state != tSimEndpointState::kClosed) return kSimEndpointWrongState;
      e.state = tSimEndpointState::kOpen;
      e.mode = mode;
      e.size = size;
      ++e.opens;
      return 0;
    case 9:
      if (e.state != tSimEndpointState::kOpen) return kSimEndpointWrongState;
      e.state = tSimEndpointState::kStarted;
      return 0;
    case 10:
      if (e.state != tSimEndpointState::kStarted) return kSimEndpointWrongState;
      e.state = tSimEndpointState::kOpen;
      return 0;
    default:
      // A close is taken in any state. The endpoint is closed even when the answer is
      // kSimEndpointUnsupported, and erase uses up the request, so the following close answers 0.
      e.state = tSimEndpointState::kClosed;
      ++e.closes;
      return _unsupportedClose.erase(call.objectId) != 0 ? kSimEndpointUnsupported : 0;
  }
}

int32_t tSimEndpoints::count(tSimCall& call) {
  const uint32_t value = call.in.u32();
  if (!call.in.finished()) return kSimMalformedPayload;
  std::lock_guard<std::mutex> hold(_lock);
  _counts.push_back({call.objectId, call.methodId, value, call.replyRequested});
  return 0;
}

tSimEndpoint tSimEndpoints::endpoint(uint16_t endpointId) const {
  std::lock_guard<std::mutex> hold(_lock);
  auto found = _endpoints.find(endpointId);
  return found == _endpoints.end() ? tSimEndpoint{} : found->second;
}

std::vector<tSimStreamingCount> tSimEndpoints::counts() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _counts;
}

uint32_t tSimEndpoints::oneWayCounts() const {
  std::lock_guard<std::mutex> hold(_lock);
  uint32_t n = 0;
  for (const tSimStreamingCount& c : _counts) n += c.called ? 0 : 1;
  return n;
}

uint32_t tSimEndpoints::calledCounts() const {
  // Both calls take the lock themselves, so it must not be held here: std::mutex is not recursive.
  return static_cast<uint32_t>(counts().size()) - oneWayCounts();
}

}  // namespace nSim
