#include "toolbox/tSupervisorStateTracker.h"

#include <cstddef>

#include "support/status.h"

namespace {

using tTracker = tSupervisorStateTracker;

enum class tMove : uint8_t {
  kOnSuccess,  // build-up step: only when the step left no error
  kAlways,     // teardown step
  kFallBelow,  // teardown of a control level: to the next level down whose pair is enabled
  kCancel,     // back to idle, only from above it
};

struct tTransition {
  uint32_t code;
  tMove move;
  uint32_t state;  // the new state, or for kFallBelow the level left
};

constexpr tTransition kTransitions[] = {
    {tTracker::kCommit, tMove::kOnSuccess, tTracker::kStateCommitted},
    {tTracker::kStart, tMove::kOnSuccess, tTracker::kStateStarted},
    {tTracker::kStop, tMove::kFallBelow, tTracker::kStateStarted},
    {tTracker::kUncommit, tMove::kAlways, tTracker::kStateIdle},
    {tTracker::kInitialize, tMove::kOnSuccess, tTracker::kStateInitialized},
    {tTracker::kLink, tMove::kOnSuccess, tTracker::kStateLinked},
    {tTracker::kReserveResource, tMove::kOnSuccess, tTracker::kStateReserved},
    {tTracker::kLinkResource, tMove::kOnSuccess, tTracker::kStateIdle},
    {tTracker::kArm, tMove::kOnSuccess, tTracker::kStateArmed},
    {tTracker::kDisarm, tMove::kFallBelow, tTracker::kStateArmed},
    {tTracker::kUnlinkResource, tMove::kAlways, tTracker::kStateReserved},
    {tTracker::kReleaseResource, tMove::kAlways, tTracker::kStateLinked},
    {tTracker::kUnlink, tMove::kAlways, tTracker::kStateInitialized},
    {tTracker::kCommitCancel, tMove::kCancel, tTracker::kStateIdle},
};

// The control levels above idle, highest first, each held while its pair of
// codes is enabled (either code of the pair counts).
struct tLevel {
  uint32_t state;
  uint32_t pairMask;
};
constexpr tLevel kLevels[] = {
    {tTracker::kStateArmed, tTracker::kEnable4100 | tTracker::kEnable4101},
    {tTracker::kStateCommitted, tTracker::kEnable1 | tTracker::kEnable4},
};

uint32_t fallBelow(uint32_t level, uint32_t flags) {
  for (const tLevel& l : kLevels)
    if (l.state < level && (flags & l.pairMask) != 0) return l.state;
  return tTracker::kStateIdle;
}

struct tCodeBit {
  uint32_t code;
  uint32_t mask;
};
constexpr tCodeBit kCodeBits[] = {
    {tTracker::kCommit, tTracker::kEnable1},    {tTracker::kArm, tTracker::kEnable4100},
    {tTracker::kStart, tTracker::kEnable2},     {tTracker::kStop, tTracker::kEnable3},
    {tTracker::kDisarm, tTracker::kEnable4101}, {tTracker::kUncommit, tTracker::kEnable4},
};

}  // namespace

void tSupervisorStateTracker::preStep(uint32_t, tStatus2&) {}

void tSupervisorStateTracker::postStep(uint32_t code, tStatus2& status) {
  for (const tTransition& t : kTransitions) {
    if (t.code != code) continue;
    switch (t.move) {
      case tMove::kOnSuccess:
        if (!failed(status)) _state = t.state;
        break;
      case tMove::kAlways:
        _state = t.state;
        break;
      case tMove::kFallBelow:
        _state = fallBelow(t.state, _flags);
        break;
      case tMove::kCancel:
        if (_state > t.state) _state = t.state;
        break;
    }
    return;
  }
}

bool tSupervisorStateTracker::isCodeEnabled(uint32_t code) const {
  for (const tCodeBit& c : kCodeBits)
    if (c.code == code) return (_flags & c.mask) != 0;
  return false;
}

void tSupervisorStateTracker::setFlag(uint32_t mask, bool enabled, tStatus2& status) {
  if (failed(status)) return;
  _flags = enabled ? (_flags | mask) : (_flags & ~mask);
}
