// Driver-framework stand-in: what a task offers its supervisors at run
// time: the facade that owns their reservations and offers services, the
// map of the task's supervisors by runtime primitive id, and the stream of
// software actions (the "task is done" event).
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQWEG100 {

class iPrimitiveSupervisor;

class iRuntimeFacade {
 public:
  // An object offering the service whose class token is given; null (with
  // no error) when the task offers none. The caller casts it by token.
  virtual tObject* getService(tClassToken service, tStatus2& status) = 0;

 protected:
  ~iRuntimeFacade() = default;
};

class iPrimitiveSupervisorMap {
 public:
  // The task's supervisor with that runtime primitive id, or null.
  virtual iPrimitiveSupervisor* getSupervisor(uint32_t runtimePrimitiveID, tStatus2& status) = 0;

 protected:
  ~iPrimitiveSupervisorMap() = default;
};

class tSoftwareAction : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(tSoftwareAction, tObject)
};

// The task is done.
class tSoftwareActionForIsDoneEvent : public tSoftwareAction {
 public:
  VQ_OBJECT_CASTS(tSoftwareActionForIsDoneEvent, tSoftwareAction)
};

class iSoftwareActionStreamWritable : public virtual tObject {
 public:
  virtual void write(tSoftwareAction& action, tStatus2& status) = 0;
  // Announces (withdraws) the caller as a source of actions of a kind.
  virtual void registerSource(uint32_t kind, tStatus2& status) = 0;
  virtual void unregisterSource(uint32_t kind, tStatus2& status) = 0;

  VQ_OBJECT_CASTS(iSoftwareActionStreamWritable, tObject)
};

}  // namespace nVQWEG100

using nVQWEG100::iPrimitiveSupervisorMap;
using nVQWEG100::iRuntimeFacade;
using nVQWEG100::iSoftwareActionStreamWritable;
using nVQWEG100::tSoftwareAction;
using nVQWEG100::tSoftwareActionForIsDoneEvent;
