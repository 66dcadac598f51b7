/*
 * Runs the Garnet board's output FIFO and keeps the QTM3 AO FIFO going beside it. program sets the
 * FIFO flags, programBlock loads the channel order, writeSamples fills the data port, start primes
 * an empty FIFO before its strobe, and clearStarted holds the outputs at the end. The channel list
 * comes from extraWords in the base's settings record, so that record has to be set before the
 * order can be programmed or the outputs held.
 */
#include "primitives/garnet/ao/tGarnetAO_FIFOPrimitive.h"

#include <cstring>

#include "primitives/qtm3/output/outTimerSequences.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kFile = "tGarnetAO_FIFOPrimitive";
// The out-timer FIFO fields the Garnet path runs with.
constexpr uint32_t kTimerFIFOMode = 0;
constexpr uint32_t kTimerFIFOFlag = 1;
// What the QTM3 AO FIFO gets at commit: two zero samples.
constexpr uint8_t kTwoZeroSamples[4] = {0, 0, 0, 0};

// Drops the upper half and extends the sign of the lower: 0x8000 becomes 0xFFFF8000 and 0x7FFF
// stays 0x00007FFF.
inline uint32_t signExtended16(uint32_t value) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF))));
}

}  // namespace

tGarnetAO_FIFOPrimitive::tGarnetAO_FIFOPrimitive(tOutTimerRecord* binding, tQTM3AOTranslator* translator,
                                                 tQTM3OutTimerInterruptDispatcher* dispatcher, tGarnet* garnet,
                                                 tQTM3AO_FIFOPrimitive* aoFifo, tStatus2& status)
    : tQTM3OutputFIFOPrimitive(binding, translator, dispatcher, status) {
  if (failed(status)) return;
  if (garnet == nullptr || aoFifo == nullptr || translator->map() == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  // Assigned only after the checks, so ready() can tell from _garnet alone that the other two
  // pointers are set as well.
  _garnet = garnet;
  _aoTranslator = translator;
  _aoFifo = aoFifo;
}

bool tGarnetAO_FIFOPrimitive::ready(tStatus2& status) const {
  if (!usable(status)) return false;
  if (_garnet != nullptr) return true;
  setStatus(status, kErrMissingObject, kFile, __LINE__);
  return false;
}

const tVector<uint32_t>* tGarnetAO_FIFOPrimitive::channelList(tStatus2& status) const {
  if (failed(status)) return nullptr;
  if (settings() == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return nullptr;
  }
  const tVector<uint32_t>& list = settings()->extraWords;
  // A list whose allocation failed is refused here, so no caller programs or holds only part of
  // the channels.
  if (list.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return nullptr;
  }
  return &list;
}

bool tGarnetAO_FIFOPrimitive::stateBit(uint32_t bit, tStatus2& status) {
  if (!ready(status)) return false;
  // A failed read gives false, the same as a clear bit, so a caller has to look at the status to
  // tell them apart.
  const uint32_t word = _garnet->reg10.read(&status);
  return !failed(status) && ((word >> bit) & 1u) != 0;
}

uint32_t tGarnetAO_FIFOPrimitive::writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) {
  if (!ready(status)) return 0;
  // An odd last byte is left out: 7 bytes give 3 samples and a return value of at most 6.
  const uint32_t samples = byteCount / 2;
  if (samples != 0 && buffer == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return 0;
  }
  tDirectDataRegMap::tReg4000& port = _garnet->directDataRegMap.reg4000;
  uint32_t written = 0;
  for (uint32_t k = 0; k < samples; ++k) {
    uint16_t sample;
    std::memcpy(&sample, buffer + 2 * k, sizeof sample);
    port.write(sample, &status);
    if (failed(status)) break;
    written += 2;
  }
  // On a status of its own, the read-back is still attempted after a store has failed.
  tScratchStatus readBack(status);
  _garnet->readBack(readBack);
  return written;
}

uint32_t tGarnetAO_FIFOPrimitive::getStatusBit17(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kFile, __LINE__);
  return 0;
}

uint32_t tGarnetAO_FIFOPrimitive::getStatusBit26(tStatus2& status) {
  if (!ready(status)) return 0;
  const tVector<uint32_t>* list = channelList(status);
  if (list == nullptr) return 0;
  const uint32_t count = _garnet->reg1C.read(&status) & kCountMask;
  if (failed(status)) return 0;
  // With four listed channels a fill count of 3 gives 1 and a count of 4 gives 0. An empty list
  // gives 0 at any count.
  return count < list->size() ? 1 : 0;
}

void tGarnetAO_FIFOPrimitive::start(tStatus2& status) {
  if (!ready(status)) return;
  // Outside state 1 the zeros are left out, since they would queue behind samples already in the
  // FIFO.
  if (isState1(status)) prime(status);
  _garnet->reg10.write(kStartStrobe, &status);
  // Started even after a failed prime: the timing controller's undo then
  // still runs the stop's hold of the outputs.
  markStarted();
}

void tGarnetAO_FIFOPrimitive::program(tStatus2& status) {
  if (!ready(status)) return;
  if (settings() == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  nOutTimerSequences::programFIFOFields(timer(), kTimerFIFOMode, kTimerFIFOFlag, settings()->fifoEnable, status);
  const uint32_t flag = settings()->fifoFlag & 1u;
  // flag is the lowest bit of fifoFlag alone, so 2 writes 0 and 3 writes 1.
  _garnet->reg14.writeBit7(flag, &status);
  _garnet->reg14.writeBit5(flag, &status);
}

void tGarnetAO_FIFOPrimitive::programBlock(tStatus2& status) {
  if (!ready(status)) return;
  const tVector<uint32_t>* list = channelList(status);
  if (list == nullptr) return;
  // Only the QTM3 side depends on fifoEnable; the Garnet channel order below is programmed either
  // way.
  if (settings()->fifoEnable != 0) {
    // The QTM3 AO FIFO runs beside the Garnet one on a list of its own:
    // channel 0 alone.
    tAO* ao = _aoTranslator->map();
    tOutTimer& outTimer = timer();
    outTimer.setListCount(1, &status);
    outTimer.reg26.flush(&status, false);
    if (!failed(status)) outTimer.readBack(&status);
    ao->reg44.write(1, &status);
    ao->reg40.write(0, &status);
    _aoFifo->start(status);
    _aoFifo->writeSamples(kTwoZeroSamples, sizeof kTwoZeroSamples, status);
  }
  // The order is reset, begin, entries, end, with a read-back after each strobe and another after
  // the last entry. An empty list still runs all three strobes.
  _garnet->reg14.write(kOrderReset, &status);
  _garnet->readBack(&status);
  _garnet->reg14.write(kOrderBegin, &status);
  _garnet->readBack(&status);
  for (size_t i = 0; i < list->size() && !failed(status); ++i) {
    // The mask keeps six bits, so entry 70 is programmed as channel 6. The entries share one
    // register, so each has to be flushed before the next replaces it.
    _garnet->reg18.setBits0to5((*list)[i] & kChannelMask, &status);
    _garnet->reg18.flush(&status, true);
  }
  _garnet->readBack(&status);
  _garnet->reg14.write(kOrderEnd, &status);
  _garnet->readBack(&status);
}

void tGarnetAO_FIFOPrimitive::prime(tStatus2& status) {
  if (!ready(status)) return;
  tDirectDataRegMap::tReg4000& port = _garnet->directDataRegMap.reg4000;
  // These zeros go straight to the port and not through writeSamples, so no read-back follows
  // them.
  for (uint32_t k = 0; k < kPrimeWords && !failed(status); ++k) port.write(0, &status);
  _aoFifo->prime(status);
}

void tGarnetAO_FIFOPrimitive::clearStarted(tStatus2& status) {
  if (ready(status)) {
    const tVector<uint32_t>* list = channelList(status);
    if (list != nullptr) {
      _garnet->reg14.writeBit6(settings()->fifoFlag & 1u, &status);
      for (size_t i = 0; i < list->size() && !failed(status); ++i) {
        const uint32_t channel = (*list)[i] & kChannelMask;
        // The value goes back in the sign-extended form the channel's data register is otherwise
        // given: a read of 0x0000FFFE is written as 0xFFFFFFFE.
        const uint32_t last = _garnet->regArray30R[channel].read(&status);
        _garnet->regArray30W[channel].write(signExtended16(last), &status);
      }
    }
  }
  // Reached on every path, even when the board is not ready or the hold failed; an early return
  // above would skip the base's own part of the stop.
  tQTM3OutputFIFOPrimitive::clearStarted(status);
}

}  // namespace nVQTESSP100
