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
// A generic code whose enable flag is clear never reaches the primitive: it
// is refused with kErrUnsupported before anything runs, so there is never
// a half-done step to undo.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/status.h"
#include "toolbox/tSupervisorStateTracker.h"

// Where a missing primitive is reported; supervisors keep the place.
inline constexpr const char* kAutoControllerSource = "tAutoController";
inline constexpr uint32_t kAutoControllerMissingPrimitiveLine = 30;

// The six operations the generic codes run on a primitive type. A family
// that names them otherwise (or has fewer) passes its own set.
template <class tPrimitive>
struct tGenericControlOperations {
  static void commit(tPrimitive& p, tStatus2& s) { p.commit(s); }
  static void start(tPrimitive& p, tStatus2& s) { p.start(s); }
  static void stop(tPrimitive& p, tStatus2& s) { p.stop(s); }
  static void uncommit(tPrimitive& p, tStatus2& s) { p.uncommit(s); }
  static void arm(tPrimitive& p, tStatus2& s) { p.arm(s); }
  static void disarm(tPrimitive& p, tStatus2& s) { p.disarm(s); }
};

inline bool isGenericControlCode(uint32_t code) {
  using T = tSupervisorStateTracker;
  return code == T::kCommit || code == T::kStart || code == T::kStop || code == T::kUncommit || code == T::kArm ||
         code == T::kDisarm;
}

template <class tPrimitive, class tOperations = tGenericControlOperations<tPrimitive>>
class tAutoController {
 public:
  tAutoController(uint32_t code, tPrimitive* primitive, const tSupervisorStateTracker& tracker, tStatus2& status)
      : _code(code), _primitive(primitive), _tracker(tracker), _status(status) {
    using T = tSupervisorStateTracker;
    if (failed(status)) return;
    if (primitive == nullptr) {
      setStatus(status, kErrMissingObject, kAutoControllerSource, kAutoControllerMissingPrimitiveLine);
      return;
    }
    if (!isGenericControlCode(code)) return;
    if (!tracker.isCodeEnabled(code)) {
      setStatus(status, kErrUnsupported, kAutoControllerSource, __LINE__);
      return;
    }
    _ran = true;
    switch (code) {
      case T::kCommit:
        tOperations::commit(*primitive, status);
        _done = !failed(status);
        break;
      case T::kStart:
        tOperations::start(*primitive, status);
        _done = !failed(status);
        break;
      case T::kArm:
        tOperations::arm(*primitive, status);
        _done = !failed(status);
        break;
      case T::kStop: {
        tScratchStatus scratch(status);
        tOperations::stop(*primitive, scratch);
        break;
      }
      case T::kUncommit: {
        tScratchStatus scratch(status);
        tOperations::uncommit(*primitive, scratch);
        break;
      }
      case T::kDisarm: {
        tScratchStatus scratch(status);
        tOperations::disarm(*primitive, scratch);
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
        if (_tracker.isEnabled4()) tOperations::uncommit(*_primitive, dropped);
        break;
      case T::kStart:
        if (_tracker.isEnabled3()) tOperations::stop(*_primitive, dropped);
        break;
      case T::kArm:
        if (_tracker.isEnabled4101()) tOperations::disarm(*_primitive, dropped);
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
