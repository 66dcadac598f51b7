/*
 * Takes route requests from the board and keeps a log of the routes applied. A request is decoded,
 * counted, checked and shown to the hook before its routes enter the log. The mutex guards the
 * limit, the hook and both logs, as a test may use them from another thread.
 */
#include "braiddevice/simRoutable.h"

namespace nSim {

tSimRoutable::tSimRoutable(tSimBraidBoard& board, std::set<uint16_t> objects) {
  board.addClass(kClass, "tRoutable").objects(std::move(objects)).method(kRouteMethod, [this](tSimCall& call) {
    return route(call);
  });
}

void tSimRoutable::setMaxPayload(uint32_t bytes) {
  std::lock_guard<std::mutex> hold(_lock);
  _maxPayload = bytes;
}

void tSimRoutable::setBeforeApply(std::function<bool(uint32_t)> hook) {
  std::lock_guard<std::mutex> hold(_lock);
  _beforeApply = std::move(hook);
}

int32_t tSimRoutable::route(tSimCall& call) {
  const std::vector<uint32_t> ids = call.in.u32Array();
  const std::vector<uint32_t> values = call.in.u32Array();
  if (!call.in.finished()) return kSimMalformedPayload;
  std::function<bool(uint32_t)> hook;
  uint32_t request = 0;
  {
    std::lock_guard<std::mutex> hold(_lock);
    request = static_cast<uint32_t>(_requestSizes.size());
    // Counted before the checks below, so a request they refuse uses up an index too.
    _requestSizes.push_back(static_cast<uint32_t>(ids.size()));
    if (ids.size() != values.size()) return kSimMalformedPayload;
    // Two 4-byte lengths plus the elements: 61 pairs make 8 + 4 * 122 = 496, the default limit,
    // while 62 make 504 and are refused.
    if (8 + 4 * (ids.size() + values.size()) > _maxPayload) return kSimRoutesTooLong;
    hook = _beforeApply;
  }
  // Outside the lock: the hook may cut the board's link.
  if (hook && !hook(request)) return 0;
  std::lock_guard<std::mutex> hold(_lock);
  for (size_t i = 0; i < ids.size(); ++i) _routes.push_back({call.objectId, ids[i], values[i], request});
  return 0;
}

std::vector<tSimRoute> tSimRoutable::routes() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _routes;
}

std::vector<uint32_t> tSimRoutable::requestSizes() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _requestSizes;
}

void tSimRoutable::clear() {
  std::lock_guard<std::mutex> hold(_lock);
  _routes.clear();
  _requestSizes.clear();
}

}  // namespace nSim
