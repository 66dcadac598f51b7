// The analog trigger of a Jasper board: as the Quartz board's, with board
// register 0x10 of the Jasper map holding the select in bits 3..5 and the
// channel in its group in bits 0..2, each written as it is set. Source 3
// does not exist on Jasper; a channel from 32 on (it would alias a channel
// of the last group) or beyond the board's AI channels is refused
// (kErrIndexOutOfRange).
#pragma once

#include "primitives/device/tBaseAnalogTriggerPrimitive.h"
#include "primitives/jasper/tLintelJasperQTM3Bus.h"

namespace nVQTESSP100 {

class tJasperAnalogTriggerPrimitive final : public tBoardAnalogTriggerPrimitive {
 public:
  VQ_OBJECT_CASTS(tJasperAnalogTriggerPrimitive, tBoardAnalogTriggerPrimitive)

  static constexpr const char* kSource = "tJasperAnalogTriggerPrimitive";
  static constexpr uint32_t kChannelReach = 32;

  // As the Quartz trigger's, with the bus's Jasper map.
  tJasperAnalogTriggerPrimitive(tAnalogTriggerSourceAdaptor* adaptor1, tAnalogTriggerSourceAdaptor* adaptor0,
                                const tProductCapsRecord* product, tLintelJasperQTM3Bus* bus, tStatus2& status);

  tJasper* jasper() const { return _jasper; }

 private:
  bool usable() const override { return _jasper != nullptr && tBoardAnalogTriggerPrimitive::usable(); }
  void programSelection(tStatus2& status) override;

  const tProductCapsRecord* _product;
  tJasper* _jasper;
};

}  // namespace nVQTESSP100
