// A task's analog trigger: the six words of the settings go into the
// reserved trigger whenever the settings change or the trigger is reserved
// (all six, then the trigger's "not programmed" state once), and three codes
// drive it (no parameter blocks):
//   1     program   state 5 on success
//   4     disarm    state 4 whatever it reported
//   4100  arm       state unchanged
// Any other code is kErrUnsupported; every code needs a reserved trigger
// (kErrMissingObject). commitCancel above state 4 cancels the trigger and
// leaves state 4.
#pragma once

#include <cstdint>

#include "primitives/device/tBaseAnalogTriggerPrimitive.h"
#include "supervisors/tAnalogTriggerSettings.h"
#include "supervisors/tPlainStateSupervisor.h"
#include "supervisors/tPrimitiveLeafPool.h"

namespace nVQTESSL100 {

// The kind of the board's analog-trigger leaf pool (resource type
// "AnalogTrigger").
using tAnalogTriggerLeafPool = tPrimitiveLeafPool<nVQTESSP100::tBaseAnalogTriggerPrimitive>;

class tBaseAnalogTriggerSupervisor final
    : public tPlainStateSupervisor<tAnalogTriggerSettings, tAnalogTriggerLeafPool> {
  using tBase = tPlainStateSupervisor<tAnalogTriggerSettings, tAnalogTriggerLeafPool>;

 public:
  tBaseAnalogTriggerSupervisor() = default;

  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override;

  VQ_OBJECT_CASTS(tBaseAnalogTriggerSupervisor, tBase)

 protected:
  void deployFrom(const tAnalogTriggerSettings& settings, tStatus2& status) override;
  void reserved(nVQTESSP100::tBaseAnalogTriggerPrimitive& trigger, tStatus2& status) override;
  void cancel(nVQTESSP100::tBaseAnalogTriggerPrimitive& trigger, tStatus2& status) override;
};

}  // namespace nVQTESSL100
