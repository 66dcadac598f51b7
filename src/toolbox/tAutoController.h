// One do/undo step of a generic control code, held on the stack: the
// constructor runs the primitive operation of the code; when the step was
// done and the caller's status holds an error by the time the holder goes
// (something after the step failed), the destructor undoes it, if the
// undoing code is enabled.
//
//   code 1 commit     undone by uncommit (if 4 is enabled)
//   code 2 start      undone by stop     (if 3 is enabled)
//   code 4100 arm     undone by disarm   (if 4101 is enabled)
//   codes 3 stop, 4 uncommit, 4101 disarm: teardown steps, never undone;
//   they report into a scratch status merged into the caller's.
//
// The supervisor frame makes one only for an enabled generic code and a
// primitive it holds (it refuses the rest before: kErrUnsupported, and
// kErrMissingObject at the place named below), so there is never a
// half-done step to undo and the holder checks neither again.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/status.h"
#include "toolbox/tSupervisorStateTracker.h"

// Where a missing primitive is reported; supervisors keep the place.
inline constexpr const char* kAutoControllerSource = "tAutoController";
inline constexpr uint32_t kAutoControllerMissingPrimitiveLine = 30;

inline bool isGenericControlCode(uint32_t code) {
  using T = tSupervisorStateTracker;
  return code == T::kCommit || code == T::kStart || code == T::kStop || code == T::kUncommit || code == T::kArm ||
         code == T::kDisarm;
}

// tPrimitive: a primitive with commit, start, stop, uncommit, arm and
// disarm, each taking the status. `primitive` is not null and `code` is an
// enabled generic code.
template <class tPrimitive>
class tAutoController {
 public:
  tAutoController(uint32_t code, tPrimitive* primitive, const tSupervisorStateTracker& tracker, tStatus2& status)
      : _code(code), _primitive(primitive), _tracker(tracker), _status(status) {
    using T = tSupervisorStateTracker;
    if (failed(status)) return;
    _ran = true;
    switch (code) {
      case T::kCommit:
        primitive->commit(status);
        _done = !failed(status);
        break;
      case T::kStart:
        primitive->start(status);
        _done = !failed(status);
        break;
      case T::kArm:
        primitive->arm(status);
        _done = !failed(status);
        break;
      case T::kStop: {
        tScratchStatus scratch(status);
        primitive->stop(scratch);
        break;
      }
      case T::kUncommit: {
        tScratchStatus scratch(status);
        primitive->uncommit(scratch);
        break;
      }
      case T::kDisarm: {
        tScratchStatus scratch(status);
        primitive->disarm(scratch);
        break;
      }
      default:
        break;
    }
  }

  ~tAutoController() {
    using T = tSupervisorStateTracker;
    if (!_done || !failed(_status)) return;
    // The caller's status already holds the error that made the undo
    // necessary; what the undo reports is dropped.
    tStatus2 dropped;
    switch (_code) {
      case T::kCommit:
        if (_tracker.isEnabled4()) _primitive->uncommit(dropped);
        break;
      case T::kStart:
        if (_tracker.isEnabled3()) _primitive->stop(dropped);
        break;
      case T::kArm:
        if (_tracker.isEnabled4101()) _primitive->disarm(dropped);
        break;
      default:
        break;
    }
  }

  tAutoController(const tAutoController&) = delete;
  tAutoController& operator=(const tAutoController&) = delete;

  // The primitive was asked to act (an enabled generic code).
  bool ran() const { return _ran; }
  // A do step (1, 2, 4100) succeeded and would be undone on a later error.
  bool done() const { return _done; }

 private:
  uint32_t _code;
  tPrimitive* _primitive;
  const tSupervisorStateTracker& _tracker;
  tStatus2& _status;
  bool _ran = false;
  bool _done = false;
};
