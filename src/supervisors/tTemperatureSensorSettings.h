// The settings of a task's temperature sensor: the identifier of the
// primitive to reserve.
#pragma once

#include "supervisors/tIdentifierSettings.h"

namespace nVQTESSL100 {

struct tTemperatureSensorSettingsKind;
using tTemperatureSensorSettings = tIdentifierSettings<tTemperatureSensorSettingsKind>;

}  // namespace nVQTESSL100
