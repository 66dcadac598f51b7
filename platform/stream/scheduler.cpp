/*
 * Logs scheduler calls in order and keeps the latest time of each kind, unless a scripted failure
 * consumes the call.
 */
#include "stream/scheduler.h"

namespace nVQTEBQ100 {

void tStreamScheduler::record(tCall call, const tAbsTime128& time, tStatus2& status) {
  std::lock_guard lock(_mutex);
  if (_failCode != 0) {
    status.setCode(_failCode, "vqpezfk", __FILE__, __LINE__);
    _failCode = 0;
    return;
  }
  _calls.push_back({call, time});
  (call == tCall::kDueTime ? _due : _interval) = time;
}

}  // namespace nVQTEBQ100
