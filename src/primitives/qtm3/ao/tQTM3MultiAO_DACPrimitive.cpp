#include "primitives/qtm3/ao/tQTM3MultiAO_DACPrimitive.h"

#include <cstring>

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

// The member built by `make` is kept only when it was built and reported
// nothing; a failed one is deleted here and its pointer stays null.
template <class T, class tMake>
void buildMember(tModulePtr<T>& member, tStatus2& status, tMake make) {
  if (failed(status)) return;
  tModulePtr<T> built(make());
  if (!built) {
    setStatus(status, kErrOutOfMemory, tQTM3MultiAO_DACPrimitive::kSource, __LINE__);
    return;
  }
  if (failed(status)) return;
  member = static_cast<tModulePtr<T>&&>(built);
}

}  // namespace

tQTM3MultiAO_DACPrimitive::tQTM3MultiAO_DACPrimitive(const tProductCapsRecord* caps, tLintelQTM3Bus* bus,
                                                     tQTM3OutTimerInterruptDispatcher* dispatcher, tEEPROM* eeprom,
                                                     nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status) {
  if (failed(status)) return;
  if (caps == nullptr || bus == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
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
  if (failed(status)) return;

  buildMember(_translator, status, [&] { return new tQTM3AOTranslator(record, status); });
  buildMember(_fifo, status,
              [&] { return new tQTM3AO_FIFOPrimitive(record, _translator.get(), dispatcher, status); });
  buildMember(_timing, status, [&] {
    auto* timing = new tQTM3OutputTimingControllerPrimitive(caps, record, _translator.get(), _fifo.get(),
                                                            &bus->deviceGuid(), busInterface, pll, status);
    if (timing != nullptr) timing->initialize(dispatcher, status);
    return timing;
  });
  buildMember(_hwtsp, status, [&] {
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
  allocateChannels(aoCaps.channelCount, status);
  for (uint32_t c = 0; c < aoCaps.channelCount && !failed(status); ++c) {
    uint8_t element[4] = {};
    eeprom.readFieldCached(kInitialCodeField, kInitialCodeKind, c, nullptr, 0, element, sizeof(element), status);
    if (failed(status)) return;
    uint32_t word = 0;
    std::memcpy(&word, element, sizeof(word));
    const auto initialCode = static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFF));
    tModulePtr<tQTM3AO_DACPrimitive> channel(new tQTM3AO_DACPrimitive(ao, ai, c, aoCaps.aiCoupling, initialCode, status));
    if (!channel) {
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
      return;
    }
    if (failed(status)) return;
    setChannel(channel.get(), c, status);
    if (!failed(status)) channel.release();
  }
  if (failed(status) || channelCount() == 0) return;
  if (iAO_DACPrimitive* first = getChannel(0, status)) first->setBlockFlag(0, status);
}

tQTM3MultiAO_DACPrimitive::~tQTM3MultiAO_DACPrimitive() {
  _hwtsp.reset();
  _timing.reset();
  _fifo.reset();
  _translator.reset();
  deleteChannels();
}

}  // namespace nVQTESSP100
