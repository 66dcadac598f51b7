// A generic control code over a supervisor's list of primitives (the AO
// channels, the AO banks), in list order. A do step (commit, start, arm)
// that fails stops the later ones, and the ones done before it are undone
// newest first (when the undoing code is enabled); the failing one undoes
// its own half-done step. Uncommit reaches every one whatever the others
// reported; stop and disarm stop at the first failure.
//
// at(i): the i-th primitive, with commit, start, arm, stop, disarm and
// uncommit taking the status.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/status.h"
#include "toolbox/tSupervisorStateTracker.h"

namespace nVQTESSL100 {

template <class tAt>
void stepInOrder(uint32_t code, uint32_t n, tAt at, const tSupervisorStateTracker& tracker, tStatus2& status) {
  using T = tSupervisorStateTracker;
  switch (code) {
    case T::kCommit:
    case T::kStart:
    case T::kArm: {
      uint32_t done = 0;
      for (; done < n; ++done) {
        auto& one = at(done);
        if (code == T::kCommit) one.commit(status);
        if (code == T::kStart) one.start(status);
        if (code == T::kArm) one.arm(status);
        if (failed(status)) break;
      }
      if (failed(status)) {
        const bool undo = code == T::kCommit ? tracker.isEnabled4()
                          : code == T::kStart ? tracker.isEnabled3()
                                              : tracker.isEnabled4101();
        while (undo && done > 0) {
          auto& one = at(--done);
          tStatus2 dropped;
          if (code == T::kCommit) one.uncommit(dropped);
          if (code == T::kStart) one.stop(dropped);
          if (code == T::kArm) one.disarm(dropped);
        }
      }
      break;
    }
    case T::kUncommit:
      for (uint32_t i = 0; i < n; ++i) {
        tScratchStatus scratch(status);
        at(i).uncommit(scratch);
      }
      break;
    case T::kStop:
    case T::kDisarm:
      for (uint32_t i = 0; i < n && !failed(status); ++i) {
        tScratchStatus scratch(status);
        if (code == T::kStop) at(i).stop(scratch);
        if (code == T::kDisarm) at(i).disarm(scratch);
      }
      break;
    default:
      break;
  }
}

}  // namespace nVQTESSL100
