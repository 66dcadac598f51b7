/*
 * Builds and owns the AO objects of a Garnet board: slot wrapper, translator, two FIFOs, timing
 * controller, single-point controller, channels and banks. The constructor checks limits and
 * pointers before it creates anything, then builds each member after those whose pointers it
 * takes. One status runs through all the steps, and the final update of the banks happens only if
 * it has not failed.
 */
#include "primitives/garnet/ao/tGarnetMultiAO_DACPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

// Every bank's bit: bank b takes its values with bit b.
inline uint16_t allBanksMask(uint32_t banks) { return static_cast<uint16_t>(((1u << banks) & 0xFFFFu) - 1u); }

}  // namespace

tGarnetMultiAO_DACPrimitive::tGarnetMultiAO_DACPrimitive(const tProductCapsRecord* caps, tLintelQTM3Bus* bus,
                                                         tQTM3OutTimerInterruptDispatcher* dispatcher,
                                                         tEEPROM* eeprom, nVQQTM3R100::iPLLPrimitive* pll,
                                                         tGarnet* garnet, tStatusPushMemoryManager* memory,
                                                         tQtmEndpointRegMap* endpoint, tStatus2& status) {
  if (failed(status)) return;
  if (caps == nullptr || bus == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Without AO caps the object stays empty and the status is left as it was, so success alone does
  // not mean the members exist.
  if (caps->aoCaps == nullptr) return;
  const tAOCaps& aoCaps = *caps->aoCaps;
  // Zero channels per bank gives no banks instead of a division by zero. 64 channels at 4 per bank
  // give 16 banks; a remainder is dropped, so 10 at 4 give 2.
  const uint32_t banks = aoCaps.channelsPerBank == 0 ? 0 : aoCaps.channelCount / aoCaps.channelsPerBank;
  // Past 64 channels the channel registers run into the bank registers;
  // past 16 banks the update registers into the mode registers.
  if (aoCaps.channelCount > kMaxChannels || banks > kMaxBanks) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  if (dispatcher == nullptr || eeprom == nullptr || garnet == nullptr || memory == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The four lookups share one status, checked once below before any of the results is used.
  tOutTimerRecord* record = bus->getAOOutTimer(0, status);
  tAO* ao = bus->getAO(status);
  tBusInterface* busInterface = bus->getBusInterface(status);
  tStatusPushMemoryManager* busMemory = bus->getStatusPushMemoryManager(status);
  if (failed(status)) return;

  buildMember(_wrapper, kSource, status, [&] { return new tRefCountingStatusPushMemManagerWrapper(memory, endpoint, status); });
  buildMember(_translator, kSource, status, [&] { return new tQTM3AOTranslator(record, status); });
  // Both FIFOs take the translator's pointer and the Garnet FIFO also takes _aoFifo's, so these
  // calls cannot change places.
  buildMember(_aoFifo, kSource, status,
              [&] { return new tQTM3AO_FIFOPrimitive(record, _translator.get(), dispatcher, status); });
  buildMember(_fifo, kSource, status, [&] {
    return new tGarnetAO_FIFOPrimitive(record, _translator.get(), dispatcher, garnet, _aoFifo.get(), status);
  });
  buildMember(_timing, kSource, status, [&] {
    auto* timing = new tQTM3OutputTimingControllerPrimitive(caps, record, _translator.get(), _fifo.get(),
                                                            &bus->deviceGuid(), busInterface, pll, status);
    // Run inside the builder, so a failure to initialize lands in the same status as a failure to
    // construct.
    if (timing != nullptr) timing->initialize(dispatcher, status);
    return timing;
  });
  buildMember(_hwtsp, kSource, status, [&] {
    return new tGarnetAO_HWTSPControllerPrimitive(_timing.get(), &ao->outTimer, ao, busMemory, garnet,
                                                  _wrapper.get(), status);
  });
  buildChannels(aoCaps, *garnet, *eeprom, status);
  buildBanks(banks, *garnet, status);
  if (failed(status)) return;
  // One store through bank 0 makes every bank take the initial codes its channels were given. Four
  // banks give mask 0x000F; for 16, 1 << 16 cut to 16 bits is 0, and 0 - 1 cut to 16 bits is
  // 0xFFFF.
  if (banks != 0) _banks[0]->update(allBanksMask(banks), status);
  ao->regArray0x4C[0].writeBit6(1, &status, true);
  ao->readBack(&status);
}

void tGarnetMultiAO_DACPrimitive::buildChannels(const tAOCaps& aoCaps, tGarnet& garnet, tEEPROM& eeprom,
                                                tStatus2& status) {
  if (failed(status)) return;
  fillChannels<tGarnetAO_DACPrimitive>(aoCaps.channelCount, eeprom, kSource, status, [&](uint32_t c, int16_t code) {
    return new tGarnetAO_DACPrimitive(&garnet, c, code, status);
  });
}

void tGarnetMultiAO_DACPrimitive::buildBanks(uint32_t count, tGarnet& garnet, tStatus2& status) {
  if (failed(status) || count == 0) return;
  if (!_banks.reserve(count) || _banks.failed()) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    deleteBanks();
    return;
  }
  for (uint32_t b = 0; b < count && !failed(status); ++b) {
    tModulePtr<tGarnetAO_BankPrimitive> bank;
    if (!holdNew(bank, new tGarnetAO_BankPrimitive(&garnet, b, _wrapper.get(), status), status, kSource, __LINE__))
      break;
    // The local pointer owns the bank until the list has taken it. Releasing it earlier would leak
    // the bank on a failed push, and not releasing it would delete it twice.
    _banks.push_back(bank.get());
    if (_banks.failed()) {
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
      break;
    }
    bank.release();
  }
  // All or nothing: a failure at bank 5 also deletes banks 0 to 4.
  if (failed(status)) deleteBanks();
}

void tGarnetMultiAO_DACPrimitive::deleteBanks() {
  // The list holds plain pointers, so clearing it alone would leak the banks; once it is cleared,
  // a second call finds nothing to delete.
  for (size_t i = 0; i < _banks.size(); ++i) delete _banks[i];
  _banks.clear();
}

tGarnetMultiAO_DACPrimitive::~tGarnetMultiAO_DACPrimitive() {
  // Users go before what they point to: the single-point controller before the timing controller,
  // that one before the Garnet FIFO, and both FIFOs before the translator.
  _hwtsp.reset();
  _timing.reset();
  _fifo.reset();
  _aoFifo.reset();
  _translator.reset();
  _wrapper.reset();
  deleteChannels();
  // The banks outlive the wrapper they point to. Their destructor is defaulted and does not
  // release a slot, so a bank that holds one has to be uncommitted before this object is
  // destroyed.
  deleteBanks();
}

}  // namespace nVQTESSP100
