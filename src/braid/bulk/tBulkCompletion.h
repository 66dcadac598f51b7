// The once-per-run completion of a bulk transfer: whichever of the device's
// event, a hardware error or stop comes first completes the run with the
// status recorded so far, and the coordinator is told once. The decision is
// made under the lock; telling the coordinator comes after it is given
// back, so the reporting context never waits on the coordinator.
#pragma once

#include <cstdint>
#include <mutex>

#include "dmacoordination/transferCoordinator.h"
#include "status/tStatus2.h"
#include "support/status.h"

namespace nVQTESSP100 {

class tBulkCompletion {
 public:
  // A new run: nothing recorded, not complete; `whileLocked()` resets what
  // the caller keeps under the same lock.
  template <class tWhileLocked>
  void reopen(tWhileLocked&& whileLocked) {
    std::lock_guard<std::mutex> guard(_lock);
    _status.clear();
    _completed = false;
    whileLocked();
  }
  void reopen() { reopen([] {}); }

  // Under the lock: a non-zero code is recorded by the merge rule (unless
  // the run is already complete), then `whileLocked(completing, recorded)`
  // runs, where the caller may add to the recorded status before it is
  // reported. True when this call completed the run; `report` then holds
  // the status to tell.
  template <class tWhileLocked>
  bool complete(int32_t code, const char* source, tStatus2& report, tWhileLocked&& whileLocked) {
    std::lock_guard<std::mutex> guard(_lock);
    const bool completing = !_completed;
    if (completing && code != 0) _status.setCode(code, kModuleComponent, source, __LINE__);
    whileLocked(completing, _status);
    if (!completing) return false;
    mergeStatus(report, _status);
    _completed = true;
    return true;
  }
  bool complete(int32_t code, const char* source, tStatus2& report) {
    return complete(code, source, report, [](bool, tStatus2&) {});
  }

  // Outside the lock.
  static void tell(iTransferCoordinator* target, const tStatus2& report, tStatus2& status) {
    if (target == nullptr) return;
    tScratchStatus scratch(status);
    target->transferComplete(report, scratch);
  }

 private:
  std::mutex _lock;
  tStatus2 _status;
  bool _completed = false;
};

}  // namespace nVQTESSP100
