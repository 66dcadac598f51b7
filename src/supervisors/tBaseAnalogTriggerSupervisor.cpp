/*
 * Carries the six trigger words from the settings to the reserved trigger and turns control codes
 * into calls on it. Deployment and reservation both end in reserved(), so the words reach the
 * trigger whichever comes last; control then moves the state.
 */
#include "supervisors/tBaseAnalogTriggerSupervisor.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tBaseAnalogTriggerSupervisor";
}  // namespace

// setWords takes the settings' array as it stands, so both sides must agree on its length.
static_assert(tAnalogTriggerSettings::kWordCount == nVQTESSP100::tBaseAnalogTriggerPrimitive::kWordCount);

void tBaseAnalogTriggerSupervisor::deployFrom(const tAnalogTriggerSettings& settings, tStatus2& status) {
  // The base goes first because reserved() sends _settings, not the argument given here.
  tBase::deployFrom(settings, status);
  if (nVQTESSP100::tBaseAnalogTriggerPrimitive* trigger = getResource()) reserved(*trigger, status);
}

void tBaseAnalogTriggerSupervisor::reserved(nVQTESSP100::tBaseAnalogTriggerPrimitive& trigger, tStatus2& status) {
  trigger.setWords(_settings.words, status);
}

void tBaseAnalogTriggerSupervisor::cancel(nVQTESSP100::tBaseAnalogTriggerPrimitive& trigger, tStatus2& status) {
  trigger.cancel(status);
}

void tBaseAnalogTriggerSupervisor::control(uint32_t code, iControlParameterBlock*, iControlParameterBlock*,
                                           tStatus2& status) {
  if (failed(status)) return;
  nVQTESSP100::tBaseAnalogTriggerPrimitive* trigger = getResource();
  if (trigger == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  switch (code) {
    case 1:
      trigger->program(status);
      // A failed program leaves the state where it was.
      if (!failed(status)) _state = kStateCommitted;
      return;
    case 4:
      trigger->disarm(status);
      _state = kStateResourceLinked;
      return;
    case 4100: trigger->arm(status); return;
    default: setStatus(status, kErrUnsupported, kSource, __LINE__); return;
  }
}

}  // namespace nVQTESSL100
