/*
 * Turns a trigger source and channel into the six-bit selection of board register 0x10. The
 * constructor collects the maps from the bus and finishes only if they and the product's record
 * are present. programSelection() then maps the stored words through quartzTriggerSelection() and
 * writes the result, leaving the register alone if the mapping is refused.
 */
#include "primitives/quartz/tQuartzAnalogTriggerPrimitive.h"

#include <iterator>

#include "support/status.h"

namespace nVQTESSP100 {

bool quartzTriggerSelection(uint32_t source, uint32_t channel, bool acceptsSource3, uint32_t reach,
                            const tProductCapsRecord* product, tQuartzTriggerSelection& selection,
                            tStatus2& status, const char* file, uint32_t line) {
  switch (source) {
    case 1: {
      if (!analogTriggerChannelInReach(channel, reach, product, status, file, line)) return false;
      // Groups of eight channels; the reach keeps the index inside the table.
      static constexpr uint32_t kGroupSelect[4] = {0, 1, 4, 5};
      // The reach is the caller's argument, so the table is guarded here too: channel 40 would
      // give index 5 and ends in the error below.
      if (channel / 8 >= std::size(kGroupSelect)) break;
      // Channel 17 is in group 2, so select 4, with channel 1 in the group.
      selection = {kGroupSelect[channel / 8], channel % 8};
      return true;
    }
    case 2:
      selection = {2, 0};
      return true;
    case 3:
      if (!acceptsSource3) break;
      selection = {3, 0};
      return true;
    default: break;
  }
  setStatus(status, kErrIndexOutOfRange, file, line);
  return false;
}

tQuartzAnalogTriggerPrimitive::tQuartzAnalogTriggerPrimitive(tAnalogTriggerSourceAdaptor* adaptor1,
                                                             tAnalogTriggerSourceAdaptor* adaptor0,
                                                             const tProductCapsRecord* product,
                                                             tLintelQuartzQTM3Bus* bus, tStatus2& status)
    : tBoardAnalogTriggerPrimitive(adaptor1, adaptor0, bus != nullptr ? bus->qtm3().getTriggers(status) : nullptr),
      _product(product),
      _quartz(bus != nullptr ? bus->quartz() : nullptr) {
  if (failed(status)) return;
  if (!usable() || recordOf(product) == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  finishConstruction(recordOf(product), status);
}

void tQuartzAnalogTriggerPrimitive::programSelection(tStatus2& status) {
  if (failed(status)) return;
  tQuartzTriggerSelection selection{};
  if (!quartzTriggerSelection(_words[kWordSource], _words[kWordChannel], true, kChannelReach, _product, selection,
                              status, kSource, __LINE__)) {
    return;
  }
  // Channel 17 gives 4 << 3 | 1 = 33. The largest value, for channel 31, is 5 << 3 | 7 = 47, so
  // the mask cuts nothing off.
  _quartz->reg10.setBits0to5((selection.select << 3 | selection.channelInGroup) & 0x3F, &status);
  _quartz->reg10.flush(&status, false);
}

}  // namespace nVQTESSP100
