// The settings of a task's calibration PWM: the identifier of the
// primitive to reserve.
#pragma once

#include "supervisors/tIdentifierSettings.h"

namespace nVQTESSL100 {

struct tCalPWMSettingsKind;
using tCalPWMSettings = tIdentifierSettings<tCalPWMSettingsKind>;

}  // namespace nVQTESSL100
