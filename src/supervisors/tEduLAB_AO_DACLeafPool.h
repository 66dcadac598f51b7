// The student device's AO channel leaf pools (resource type "AO_DAC"), all
// on one shared tEduLAB_AO_DACReservationStrategy.
#pragma once

#include "primitives/ao/iAO_DACPrimitive.h"
#include "supervisors/tEduLAB_AO_DACReservationStrategy.h"
#include "supervisors/tSharedStrategyLeafPool.h"

namespace nVQTESSL100 {

struct tEduLAB_AO_DACPoolKind;
using tEduLAB_AO_DACLeafPool =
    tSharedStrategyLeafPool<nVQTESSP100::iAO_DACPrimitive, tEduLAB_AO_DACReservationStrategy, tEduLAB_AO_DACPoolKind>;

}  // namespace nVQTESSL100
