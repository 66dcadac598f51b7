// How the timing supervisors find the scheduler action of the peer their
// settings name by runtime primitive id (the input and the output timing
// controller supervisors count their events into it).
#pragma once

#include <cstdint>

#include "framework/iPrimitiveSupervisor.h"
#include "framework/runtime.h"
#include "stream/streams.h"
#include "support/status.h"

namespace nVQTESSL100 {

// Null for kNoRuntimePrimitiveID; an id that names no supervisor offering
// a scheduler action: kErrWrongClass under the caller's source, and null.
inline iSchedulerAction* linkSchedulerAction(iPrimitiveSupervisorMap& supervisors, uint32_t id, const char* source,
                                             tStatus2& status) {
  if (failed(status) || id == nVQWEG100::kNoRuntimePrimitiveID) return nullptr;
  iPrimitiveSupervisor* found = supervisors.getSupervisor(id, status);
  auto* peer = failed(status) || found == nullptr ? nullptr
                                                  : objectCast<iSchedulerActionSupervisor>(static_cast<tObject*>(found));
  if (peer == nullptr) {
    if (!failed(status)) setStatus(status, kErrWrongClass, source, __LINE__);
    return nullptr;
  }
  iSchedulerAction* action = peer->getSchedulerAction(status);
  return failed(status) ? nullptr : action;
}

}  // namespace nVQTESSL100
