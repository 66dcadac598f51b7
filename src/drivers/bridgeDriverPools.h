// The leaf pools a bridge-board driver parks for primitives no supervisor
// of its own names a pool type for: the watchdog and its interrupt handler,
// the accessory-control primitives, the PLL, the PFI ports. Each is the
// module's one leaf-pool template over the primitive, with a kind of its own
// where one primitive type is parked under several names.
#pragma once

#include "digital/iImmedDigPrim.h"
#include "digital/iXQSGPrims.h"
#include "qtm3runtime/hardwareEvents.h"
#include "staticdigital/iWatchdogInterruptHandler.h"
#include "staticdigital/iWatchdogPrim.h"
#include "staticdigital/staticDigital.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSharedStrategyLeafPool.h"

namespace nVQTESSL100 {

struct tWatchdogPoolKind;
struct tWatchdogHandlerPoolKind;
struct tPortZeroPoolKind;
struct tPFIPortPoolKind;

using tWatchdogLeafPool =
    tPrimitiveLeafPool<nVQKAZ000::iWatchdogPrim, tExclusiveReservationStrategy, tWatchdogPoolKind>;
using tWatchdogInterruptHandlerLeafPool =
    tPrimitiveLeafPool<nVQKAZ000::iWatchdogInterruptHandler, tExclusiveReservationStrategy, tWatchdogHandlerPoolKind>;
using tHWTimingLeafPool = tPrimitiveLeafPool<nVQHUQ100::iXQSG_HWTimingController>;
using tSWTimingLeafPool = tPrimitiveLeafPool<nVQHUQ100::iXQSG_SWTimingController>;
using tCommRoutingLeafPool = tPrimitiveLeafPool<nVQHUQ100::iXQSGCommRoutingPrim>;
// Many users share the PLL: each routes or reads its clock.
using tPLLLeafPool = tPrimitiveLeafPool<nVQQTM3R100::iPLLPrimitive, tUnrestrictedReservationStrategy>;
// Port 0 and the PFI and latched ports, over the masked strategy their
// shared resource uses too.
using tPortStrategy = nVQKAZ000::tStaticDigitalMaskedReservationStrategy;
using tImmedDigLeafPool = tSharedStrategyLeafPool<nVQHUQ100::iImmedDigPrim, tPortStrategy, tPortZeroPoolKind>;
using tPFIImmedDigLeafPool = tSharedStrategyLeafPool<nVQHUQ100::iImmedDigPrim, tPortStrategy, tPFIPortPoolKind>;

}  // namespace nVQTESSL100
