// The analog trigger of a Beryl board: the selection is register 0x0C of
// the single-chip I/O block (bits 0..3: the channel for source 1, 8 for
// source 2), and after the settling time the board reports the selection
// done by clearing bit 8 of that register's read view, within one second.
// Code 8 is source 2's: a channel from 8 on would alias it (or, from 16,
// another channel) and is refused (kErrIndexOutOfRange), as is one beyond the
// board's AI channels.
#pragma once

#include "primitives/beryl/tLintelBerylQTM3Bus.h"
#include "primitives/device/tBaseAnalogTriggerPrimitive.h"

namespace nVQTESSP100 {

class tBerylAnalogTriggerPrimitive final : public tBoardAnalogTriggerPrimitive {
 public:
  VQ_OBJECT_CASTS(tBerylAnalogTriggerPrimitive, tBoardAnalogTriggerPrimitive)

  static constexpr const char* kSource = "tBerylAnalogTriggerPrimitive";
  static constexpr uint32_t kChannelReach = 8;
  static constexpr uint32_t kSource2Code = 8;
  static constexpr uint32_t kSelectionLimitSeconds = 1;

  // As the Quartz trigger's, with the bus's composite board map (a bus
  // without board members has none: kErrMissingObject).
  tBerylAnalogTriggerPrimitive(tAnalogTriggerSourceAdaptor* adaptor1, tAnalogTriggerSourceAdaptor* adaptor0,
                               const tProductCapsRecord* product, tLintelBerylQTM3Bus* bus, tStatus2& status);

  tBerylBoardMap* boardMap() const { return _board; }

 private:
  bool usable() const override { return _board != nullptr && tBoardAnalogTriggerPrimitive::usable(); }
  void programSelection(tStatus2& status) override;
  void afterSettling(tStatus2& status) override;

  const tProductCapsRecord* _product;
  tBerylBoardMap* _board;
};

}  // namespace nVQTESSP100
