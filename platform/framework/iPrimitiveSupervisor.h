// Driver-framework stand-in: the supervisor interface, the eleven lifecycle
// operations the framework drives a task's supervisors through, in this
// order: initialize, deploy (again whenever the settings change), link,
// reserveResource, linkResource, control codes, then unlinkResource,
// releaseResource and unlink; requestCancel and commitCancel at any time
// after initialize.
#pragma once

#include <cstdint>

#include "framework/parameterBlock.h"
#include "framework/runtime.h"
#include "framework/tPrimitiveSettings.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQWEG100 {

class iPrimitiveSupervisor : public virtual tObject {
 public:
  virtual void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) = 0;
  virtual void deploy(const iPrimitiveSettings& settings, tStatus2& status) = 0;
  virtual void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) = 0;
  virtual void reserveResource(tStatus2& status) = 0;
  virtual void linkResource(tStatus2& status) = 0;
  virtual void unlinkResource(tStatus2& status) = 0;
  virtual void releaseResource(tStatus2& status) = 0;
  virtual void unlink(tStatus2& status) = 0;
  // Either block may be null.
  virtual void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) = 0;
  virtual void requestCancel(tStatus2& status) = 0;
  virtual void commitCancel(tStatus2& status) = 0;

  VQ_OBJECT_CASTS(iPrimitiveSupervisor, tObject)
};

}  // namespace nVQWEG100

using nVQWEG100::iPrimitiveSupervisor;
