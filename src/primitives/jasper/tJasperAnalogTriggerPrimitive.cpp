/*
 * Turns the trigger's source and channel words into the two fields of Jasper board register 0x10.
 * Construction checks the maps and the product record before finishConstruction; programSelection
 * later translates the words with the Quartz helper and writes the result.
 */
#include "primitives/jasper/tJasperAnalogTriggerPrimitive.h"

#include "primitives/quartz/tQuartzAnalogTriggerPrimitive.h"
#include "support/status.h"

namespace nVQTESSP100 {

tJasperAnalogTriggerPrimitive::tJasperAnalogTriggerPrimitive(tAnalogTriggerSourceAdaptor* adaptor1,
                                                             tAnalogTriggerSourceAdaptor* adaptor0,
                                                             const tProductCapsRecord* product,
                                                             tLintelJasperQTM3Bus* bus, tStatus2& status)
    : tBoardAnalogTriggerPrimitive(adaptor1, adaptor0, bus != nullptr ? bus->qtm3().getTriggers(status) : nullptr),
      _product(product),
      _jasper(bus != nullptr ? bus->jasper() : nullptr) {
  if (failed(status)) return;
  // A null bus arrives here with no error set, because the initializers only turn it into null
  // maps; usable() catches that.
  if (!usable() || recordOf(product) == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  finishConstruction(recordOf(product), status);
}

void tJasperAnalogTriggerPrimitive::programSelection(tStatus2& status) {
  if (failed(status)) return;
  tQuartzTriggerSelection selection{};
  // Translation comes before both writes, so a refused source or channel leaves register 0x10 as
  // it was.
  if (!quartzTriggerSelection(_words[kWordSource], _words[kWordChannel], false, kChannelReach, _product, selection,
                              status, kSource, __LINE__)) {
    return;
  }
  // Each half goes out at once, changed or not.
  _jasper->reg10.writeBits3to5(selection.select, &status, true);
  _jasper->reg10.writeBits0to2(selection.channelInGroup, &status, true);
}

}  // namespace nVQTESSP100
