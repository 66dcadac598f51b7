/*
 * Moves samples to the AO block and loads its channel order. The FIFO and the list reach the
 * hardware differently: writeSamples stores to the data port through the bus, while programBlock
 * goes through the out-timer map and two strobe registers. Both need the AO map, which the
 * constructor keeps only when the binding's timer is that map's own out-timer. prime is built on
 * writeSamples, so it shares its checks and its read-back.
 */
#include "primitives/qtm3/ao/tQTM3AO_FIFOPrimitive.h"

#include <cstring>

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3AO_FIFOPrimitive";

// Bits 8..15 of 0x26 hold a list of 1 to 256 entries.
constexpr size_t kLargestList = 256;
constexpr uint32_t kStartList = 1;

}  // namespace

tQTM3AO_FIFOPrimitive::tQTM3AO_FIFOPrimitive(tOutTimerRecord* binding, tQTM3AOTranslator* translator,
                                             tQTM3OutTimerInterruptDispatcher* dispatcher, tStatus2& status)
    : tQTM3OutputFIFOPrimitive(binding, translator, dispatcher, status) {
  if (failed(status)) return;
  if (translator->map() == nullptr || binding->timer != &translator->map()->outTimer) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _aoTranslator = translator;
  _ao = translator->map();
}

uint32_t tQTM3AO_FIFOPrimitive::writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) {
  if (!usable(status) || _ao == nullptr) {
    if (!failed(status)) setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  // Division drops an odd last byte: 5 bytes give 2 samples and a return value of 4.
  const uint32_t samples = byteCount / 2;
  if (samples != 0 && buffer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  iRegisterBus* bus = _ao->bus();
  const uint32_t port = _ao->base() + kDataPort;
  uint32_t written = 0;
  for (uint32_t k = 0; k < samples; ++k) {
    uint16_t sample;
    std::memcpy(&sample, buffer + 2 * k, sizeof sample);
    bus->write16(port, sample, &status);
    if (failed(status)) break;
    written += 2;
  }
  // Runs after a failed store too, and reports into a status of its own rather than the caller's.
  tScratchStatus readBack(status);
  _ao->readBack(readBack);
  return written;
}

void tQTM3AO_FIFOPrimitive::programBlock(tStatus2& status) {
  if (!usable(status) || _ao == nullptr) {
    if (!failed(status)) setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (settings() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  const tVector<uint32_t>& list = settings()->extraWords;
  // Tested before the size, because a list that lost elements may still have a plausible length.
  if (list.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  if (list.empty() || list.size() > kLargestList) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  // An entry is a channel of this block; a larger one would lose its high
  // bits in the 4-bit strobe and name another channel.
  for (uint32_t entry : list) {
    if (entry >= kChannelCount) {
      setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
      return;
    }
  }
  tOutTimer& outTimer = timer();
  // For the list 3, 0, 5 the count field becomes 2, then 0x44 receives 1 and 0x40 receives 3, 0
  // and 5.
  outTimer.setListCount(static_cast<uint32_t>(list.size()), &status);
  outTimer.reg26.flush(&status, false);
  if (!failed(status)) outTimer.readBack(&status);
  _ao->reg44.write(kStartList, &status);
  for (uint32_t entry : list) _ao->reg40.write(entry & 0xFu, &status);
  if (!failed(status)) _ao->readBack(&status);
}

void tQTM3AO_FIFOPrimitive::prime(tStatus2& status) {
  const uint8_t zero[2] = {0, 0};
  // Each pass sends one two-byte sample, so each zero gets its own read-back and the first failure
  // ends the priming.
  for (uint32_t k = 0; k < kPrimeSamples && !failed(status); ++k) writeSamples(zero, sizeof zero, status);
}

}  // namespace nVQTESSP100
