/*
 * Builds the Quartz AI subsystem without a front end, by way of the tWithoutFrontEnd tag, then
 * gives it one that works on the Jasper board map.
 */
#include "primitives/jasper/tJasperAISubsystem.h"

#include "support/status.h"

namespace nVQTESSP100 {

tJasperAISubsystem::tJasperAISubsystem(const tProductCapsRecord* product, tLintelJasperQTM3Bus* bus,
                                       uint32_t singlePointA, uint32_t singlePointB,
                                       tQTM3AIInterruptDispatcher* dispatcher, tLintelInterruptProxy* proxy,
                                       nVQQTM3R100::iPLLPrimitive* pll, uint32_t keepHardwareState, tStatus2& status)
    : tQuartzAISubsystem(product, bus, singlePointA, singlePointB, dispatcher, proxy, pll, keepHardwareState,
                         tWithoutFrontEnd{kLineNoProxy}, status) {
  // Stops here after a base failure, before bus->jasper() is reached and a front end is built.
  if (failed(status)) return;
  keepFrontEnd(new tJasperAIScanningFrontEndPrimitive(product, bus->jasper(), keepHardwareState, status), status);
}

}  // namespace nVQTESSP100
