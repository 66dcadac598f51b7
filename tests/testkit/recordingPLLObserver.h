// A PLL observer (or a timing controller's claim-slot reporter) that
// records every status it was handed, in order: the code and where it was
// raised ("file:line", "" when the status holds no details). Told to, it
// raises an error of its own into the status, as an observer that fails.
//
// The calls may come from interrupt dispatch or a transport's thread: the
// record is kept under a lock, and every reader returns a copy.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "qtm3runtime/hardwareEvents.h"
#include "status/tStatus2.h"
#include "testkit/statusProbes.h"

namespace nTestFakes {

class tRecordingPLLObserver final : public nVQQTM3R100::iPLLObserver {
 public:
  // Every call raises `raise` into the status it is handed (after recording
  // it); 0 raises nothing.
  explicit tRecordingPLLObserver(int32_t raise = 0) : _raise(raise) {}
  tRecordingPLLObserver(const tRecordingPLLObserver&) = delete;
  tRecordingPLLObserver& operator=(const tRecordingPLLObserver&) = delete;

  void onPLLEvent(tStatus2& status) override {
    {
      std::lock_guard<std::mutex> hold(_lock);
      _codes.push_back(status.getCode());
      _wheres.push_back(nTestStatus::whereOf(status));
    }
    if (_raise != 0) status.setCode(_raise, "vqtesslk", "observer", 1);
  }


  std::vector<int32_t> codes() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _codes;
  }
  std::vector<std::string> wheres() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _wheres;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(_lock);
    _codes.clear();
    _wheres.clear();
  }

 private:
  mutable std::mutex _lock;
  std::vector<int32_t> _codes;
  std::vector<std::string> _wheres;
  const int32_t _raise;
};

}  // namespace nTestFakes
