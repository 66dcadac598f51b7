// One peer of a supervisor: found at link by its runtime primitive id in
// the task's supervisor map and cast by class token to the supervisor class
// expected; at linkResource the peer's primitive is handed to the own
// primitive (the target), and taken away again at unlinkResource.
//
// tLink says what is linked:
//   using tPeer = ...;    the peer supervisor class (with its class token)
//   using tTarget = ...;  the own primitive
//   using tLinked = ...;  what the peer hands over
//   static tLinked* peerPrimitive(tPeer& peer, tStatus2& status);
//   static void attach(tTarget& target, tLinked* linked, tStatus2& status);  // null detaches
#pragma once

#include <cstdint>

#include "framework/iPrimitiveSupervisor.h"
#include "framework/runtime.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "toolbox/tMultiReserver.h"

// Where a missing peer or target is reported; supervisors keep the places.
inline constexpr const char* kSingularLinkerSource = "tSingularLinker";
inline constexpr uint32_t kSingularLinkerMissingPeerLine = 95;
inline constexpr uint32_t kSingularLinkerMissingTargetLine = 114;
inline constexpr uint32_t kNoRuntimeID = 0xFFFFFFFF;

template <class tLink>
class tSingularLinker : public iSingularLinker {
 public:
  using tPeer = typename tLink::tPeer;
  using tTarget = typename tLink::tTarget;
  using tLinked = typename tLink::tLinked;

  tSingularLinker() = default;
  tSingularLinker(const tSingularLinker&) = delete;
  tSingularLinker& operator=(const tSingularLinker&) = delete;

  void setRuntimeID(uint32_t id) { _runtimeID = id; }
  uint32_t getRuntimeID() const { return _runtimeID; }
  void setTarget(tTarget* target) { _target = target; }
  tTarget* getTarget() const { return _target; }
  tPeer* getPeer() const { return _peer; }
  tLinked* getLinked() const { return _linked; }

  // A peer that is absent or of another class: kErrWrongClass, peer null.
  void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override {
    if (failed(status)) return;
    _peer = nullptr;
    iPrimitiveSupervisor* found = supervisors.getSupervisor(_runtimeID, status);
    if (failed(status)) return;
    _peer = found == nullptr ? nullptr : objectCast<tPeer>(static_cast<tObject*>(found));
    if (_peer == nullptr) setStatus(status, kErrWrongClass, kSingularLinkerSource, __LINE__);
  }

  void linkResource(tStatus2& status) override {
    if (failed(status)) return;
    if (_peer == nullptr || _target == nullptr) {
      setStatus(status, kErrMissingObject, kSingularLinkerSource, kSingularLinkerMissingPeerLine);
      return;
    }
    tLinked* linked = tLink::peerPrimitive(*_peer, status);
    if (failed(status)) return;
    tLink::attach(*_target, linked, status);
    if (!failed(status)) _linked = linked;
  }

  // Teardown: runs whatever the caller's status holds.
  void unlinkResource(tStatus2& status) override {
    _linked = nullptr;
    if (_target == nullptr) {
      setStatus(status, kErrMissingObject, kSingularLinkerSource, kSingularLinkerMissingTargetLine);
      return;
    }
    tScratchStatus scratch(status);
    tLink::attach(*_target, nullptr, scratch);
  }

  void unlink(tStatus2&) override { _peer = nullptr; }

 private:
  uint32_t _runtimeID = kNoRuntimeID;
  tTarget* _target = nullptr;
  tPeer* _peer = nullptr;
  tLinked* _linked = nullptr;
};
