// The routing objects of a simulated USB board (tRoutable, class 1281; by
// default objects 1 to 4: object 1 serves board services, the input timer,
// the triggers and counter 0, objects 2 to 4 counters 1 to 3). Method 9
// takes a u32 array of route ids and a u32 array of values of the same
// length and applies them in order; the board keeps every route it applied,
// with the object and the request it came in, as its route log.
//
// A request is refused whole, nothing of it applied: arrays of different
// lengths (kSimMalformedPayload) and a payload above the most the device
// takes (kSimRoutesTooLong; by default what 61 pairs take, settable for the
// small-payload cases). A test can also look at a request before it is
// applied and keep it from being applied (a link cut under it).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "braiddevice/simBraidBoard.h"

namespace nSim {

// More route bytes in one request than the device takes.
inline constexpr int32_t kSimRoutesTooLong = -225320;

struct tSimRoute {
  uint16_t objectId;
  uint32_t routeId;
  uint32_t value;
  uint32_t request;  // the method 9 request it came in, from 0
};

class tSimRoutable {
 public:
  static constexpr uint16_t kClass = 1281;
  static constexpr uint8_t kRouteMethod = 9;
  // Two u32 arrays of 61 elements each.
  static constexpr uint32_t kDefaultMaxPayload = 2 * (4 + 4 * 61);

  // Registers class 1281 on the board, on the given objects. The board must
  // outlive it.
  explicit tSimRoutable(tSimBraidBoard& board, std::set<uint16_t> objects = {1, 2, 3, 4});
  tSimRoutable(const tSimRoutable&) = delete;
  tSimRoutable& operator=(const tSimRoutable&) = delete;

  void setMaxPayload(uint32_t bytes);
  // Called with each well-formed request's index (from 0) before its routes
  // are applied; when it answers false they are not, and the reply goes as
  // usual.
  void setBeforeApply(std::function<bool(uint32_t request)> hook);

  // Copies: a board behind a socket serves on a thread of its own.
  std::vector<tSimRoute> routes() const;
  // The pairs of each method 9 request the board took, in order (refused
  // ones too).
  std::vector<uint32_t> requestSizes() const;
  void clear();

 private:
  int32_t route(tSimCall& call);

  mutable std::mutex _lock;
  uint32_t _maxPayload = kDefaultMaxPayload;
  std::function<bool(uint32_t)> _beforeApply;
  std::vector<tSimRoute> _routes;
  std::vector<uint32_t> _requestSizes;
};

}  // namespace nSim
