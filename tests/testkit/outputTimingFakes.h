// Recording fakes of what the output timing path calls from interrupt
// dispatch: an event sink (a FIFO's, a segment counter's or trigger 2's)
// that counts both calls and gives the answer the test chose, and a
// sample-count observer that keeps every count in order.
//
// The calls may come from interrupt dispatch in another thread: the counts
// are atomic and the record is kept under a lock, its reader returning a
// copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "primitives/output/iOutputTimingEvents.h"

namespace nTestFakes {

class tRecordingOutputTimingSink final : public nVQTESSP100::iOutputTimingEventSink {
 public:
  uint32_t onInterrupt() override {
    ++_interrupts;
    return _answer.load();
  }
  void onEvent() override { ++_events; }

  // What onInterrupt answers from now on (2, leaving the event to onEvent,
  // unless told otherwise).
  void answer(uint32_t value) { _answer = value; }
  uint32_t interrupts() const { return _interrupts.load(); }
  uint32_t events() const { return _events.load(); }

 private:
  std::atomic<uint32_t> _answer{2};
  std::atomic<uint32_t> _interrupts{0};
  std::atomic<uint32_t> _events{0};
};

class tRecordingSampleCountObserver final : public nVQTESSP100::iSampleCountObserver {
 public:
  void onSampleCount(const uint64_t& count, tStatus2* status) override {
    std::lock_guard<std::mutex> hold(_lock);
    _counts.push_back(count);
    _statusGiven = _statusGiven || status != nullptr;
  }

  std::vector<uint64_t> counts() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _counts;
  }
  // Whether any call came with a status.
  bool statusGiven() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _statusGiven;
  }

 private:
  mutable std::mutex _lock;
  std::vector<uint64_t> _counts;
  bool _statusGiven = false;
};

}  // namespace nTestFakes
