// Stream-module stand-in: the scheduler the stream module hands a
// software-timed read. It keeps what it was told (the due time of the next
// read and the interval after it) in order, and can be told to refuse the
// next call with a code, as a scheduler whose timer cannot be armed would.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "stream/streams.h"

namespace nVQTEBQ100 {

class tStreamScheduler final : public iStreamScheduler {
 public:
  enum class tCall : uint8_t { kDueTime, kInterval };
  struct tEntry {
    tCall call;
    tAbsTime128 time;
    friend bool operator==(const tEntry&, const tEntry&) = default;
  };

  void setDueTime(const tAbsTime128& due, tStatus2& status) override { record(tCall::kDueTime, due, status); }
  void setInterval(const tAbsTime128& interval, tStatus2& status) override {
    record(tCall::kInterval, interval, status);
  }

  // The next call fails with `code` and is not recorded.
  void failNext(int32_t code) {
    std::lock_guard lock(_mutex);
    _failCode = code;
  }
  std::vector<tEntry> calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
  }
  tAbsTime128 dueTime() const {
    std::lock_guard lock(_mutex);
    return _due;
  }
  tAbsTime128 interval() const {
    std::lock_guard lock(_mutex);
    return _interval;
  }

 private:
  void record(tCall call, const tAbsTime128& time, tStatus2& status);

  mutable std::mutex _mutex;
  std::vector<tEntry> _calls;
  tAbsTime128 _due;
  tAbsTime128 _interval;
  int32_t _failCode = 0;
};

}  // namespace nVQTEBQ100

using nVQTEBQ100::tStreamScheduler;
