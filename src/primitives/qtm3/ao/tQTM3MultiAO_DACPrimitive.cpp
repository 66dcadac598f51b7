/*
 * Assembles the AO objects in dependency order, each later one taking pointers to those before it.
 * The constructor first settles whether the product has AO and whether its channel count fits,
 * then collects the board's maps, and only then starts building. Status is threaded through each
 * step, so one error stops the rest of the chain. Channels come last, in buildChannels.
 */
#include "primitives/qtm3/ao/tQTM3MultiAO_DACPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

tQTM3MultiAO_DACPrimitive::tQTM3MultiAO_DACPrimitive(const tProductCapsRecord* caps, tLintelQTM3Bus* bus,
                                                     tQTM3OutTimerInterruptDispatcher* dispatcher, tEEPROM* eeprom,
                                                     nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status) {
  if (failed(status)) return;
  if (caps == nullptr || bus == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Having no AO is not an error: status stays as it was and the getters return null.
  if (caps->aoCaps == nullptr) return;
  const tAOCaps& aoCaps = *caps->aoCaps;
  // Refused before anything is built: the block has a configuration byte
  // for eight channels only, whatever the record says.
  if (aoCaps.channelCount > tQTM3AO_DACPrimitive::kChannelCount) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  if (dispatcher == nullptr || eeprom == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tOutTimerRecord* record = bus->getAOOutTimer(0, status);
  tAO* ao = bus->getAO(status);
  tBusInterface* busInterface = bus->getBusInterface(status);
  tStatusPushMemoryManager* memory = bus->getStatusPushMemoryManager(status);
  // One check covers the four lookups above; it must precede the building because the single-point
  // step dereferences ao.
  if (failed(status)) return;

  buildMember(_translator, kSource, status, [&] { return new tQTM3AOTranslator(record, status); });
  buildMember(_fifo, kSource, status,
              [&] { return new tQTM3AO_FIFOPrimitive(record, _translator.get(), dispatcher, status); });
  buildMember(_timing, kSource, status, [&] {
    auto* timing = new tQTM3OutputTimingControllerPrimitive(caps, record, _translator.get(), _fifo.get(),
                                                            &bus->deviceGuid(), busInterface, pll, status);
    // Initialized before the member takes it over, so an error here counts as a failed build and
    // the member stays null.
    if (timing != nullptr) timing->initialize(dispatcher, status);
    return timing;
  });
  buildMember(_hwtsp, kSource, status, [&] {
    // Takes the out-timer from inside the same AO map it writes its values to, so timing and data
    // belong to one block.
    return new tQTM3AO_HWTSPControllerPrimitive(_timing.get(), &ao->outTimer, ao, memory, status);
  });
  buildChannels(aoCaps, *bus, *eeprom, status);
}

void tQTM3MultiAO_DACPrimitive::buildChannels(const tAOCaps& aoCaps, tLintelQTM3Bus& bus, tEEPROM& eeprom,
                                              tStatus2& status) {
  if (failed(status)) return;
  tAO* ao = bus.getAO(status);
  // The AI map only matters to products whose AO is coupled to it.
  tAI* ai = aoCaps.aiCoupling != 0 ? bus.getAI(status) : nullptr;
  fillChannels<tQTM3AO_DACPrimitive>(aoCaps.channelCount, eeprom, kSource, status, [&](uint32_t c, int16_t code) {
    return new tQTM3AO_DACPrimitive(ao, ai, c, aoCaps.aiCoupling, code, status);
  });
  if (failed(status) || channelCount() == 0) return;
  // Done once, through channel 0, and only after the channels were built without error; a product
  // with zero channels has returned above.
  if (iAO_DACPrimitive* first = getChannel(0, status)) first->setBlockFlag(0, status);
}

tQTM3MultiAO_DACPrimitive::~tQTM3MultiAO_DACPrimitive() {
  // The members would be destroyed in this same order without these calls, but only after the
  // body, and so after deleteChannels. Resetting them here is what puts the channels last.
  _hwtsp.reset();
  _timing.reset();
  _fifo.reset();
  _translator.reset();
  deleteChannels();
}

}  // namespace nVQTESSP100
