// The analog trigger of a Quartz board: the source selection is board
// register 0x10 bits 0..5 (select << 3 | channel in group), behind the
// configuration-port window. Source 1 is an AI channel: channels 0..7 are
// select 0, 8..15 select 1, 16..23 select 4, 24..31 select 5, each with
// the channel in its group; source 2 is select 2 and source 3 select 3.
// A channel from 32 on would carry into the select bits and pick another
// source: it is refused (kErrIndexOutOfRange), as is one beyond the board's AI
// channels.
#pragma once

#include "primitives/device/tBaseAnalogTriggerPrimitive.h"
#include "primitives/quartz/tLintelQuartzQTM3Bus.h"

namespace nVQTESSP100 {

class tQuartzAnalogTriggerPrimitive final : public tBoardAnalogTriggerPrimitive {
 public:
  VQ_OBJECT_CASTS(tQuartzAnalogTriggerPrimitive, tBoardAnalogTriggerPrimitive)

  static constexpr const char* kSource = "tQuartzAnalogTriggerPrimitive";
  static constexpr uint32_t kChannelReach = 32;

  // The board map and the first trigger map are the bus's. A missing
  // adaptor, product record (or its analog-trigger record), board map or
  // trigger map: kErrMissingObject, state 5 and no hardware touched.
  tQuartzAnalogTriggerPrimitive(tAnalogTriggerSourceAdaptor* adaptor1, tAnalogTriggerSourceAdaptor* adaptor0,
                                const tProductCapsRecord* product, tLintelQuartzQTM3Bus* bus, tStatus2& status);

  tQuartz* quartz() const { return _quartz; }

 private:
  bool usable() const override { return _quartz != nullptr && tBoardAnalogTriggerPrimitive::usable(); }
  void programSelection(tStatus2& status) override;

  const tProductCapsRecord* _product;
  tQuartz* _quartz;
};

// (select, channel in group) of a Quartz or Jasper source; false (and
// kErrIndexOutOfRange) for a source the family does not take or a channel it
// cannot reach.
struct tQuartzTriggerSelection {
  uint32_t select;
  uint32_t channelInGroup;
};
bool quartzTriggerSelection(uint32_t source, uint32_t channel, bool acceptsSource3, uint32_t reach,
                            const tProductCapsRecord* product, tQuartzTriggerSelection& selection,
                            tStatus2& status, const char* file, uint32_t line);

}  // namespace nVQTESSP100
