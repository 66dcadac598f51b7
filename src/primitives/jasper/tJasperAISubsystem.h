// The AI path of a Jasper bridge board: the Quartz AI subsystem, every
// member given the Quartz board map of the Jasper bus, with the Jasper
// front end on the Jasper board map.
#pragma once

#include <cstdint>

#include "primitives/jasper/tJasperAIScanningFrontEndPrimitive.h"
#include "primitives/jasper/tLintelJasperQTM3Bus.h"
#include "primitives/quartz/tQuartzAISubsystem.h"

namespace nVQTESSP100 {

class tJasperAISubsystem final : public tQuartzAISubsystem {
 public:
  static constexpr const char* kSource = "tJasperAISubsystem";
  static constexpr uint32_t kLineNoProxy = 108;

  // As the Quartz subsystem.
  tJasperAISubsystem(const tProductCapsRecord* product, tLintelJasperQTM3Bus* bus, uint32_t singlePointA,
                     uint32_t singlePointB, tQTM3AIInterruptDispatcher* dispatcher, tLintelInterruptProxy* proxy,
                     nVQQTM3R100::iPLLPrimitive* pll, uint32_t keepHardwareState, tStatus2& status);
  ~tJasperAISubsystem() override = default;

  tJasperAIScanningFrontEndPrimitive* jasperFrontEnd() const {
    return static_cast<tJasperAIScanningFrontEndPrimitive*>(frontEnd());
  }
};

}  // namespace nVQTESSP100
