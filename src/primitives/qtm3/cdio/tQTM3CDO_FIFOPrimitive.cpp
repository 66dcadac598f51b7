/*
 * Feeds 32-bit samples to the DO block by programmed stores, choosing the data register for each
 * word. `prime` uses the same write path, so its zero word follows the same port choice, and
 * `clear` resets the started state once the strobe has gone through.
 */
#include "primitives/qtm3/cdio/tQTM3CDO_FIFOPrimitive.h"

#include <cstring>

#include "primitives/qtm3/output/outTimerSequences.h"
#include "support/status.h"

namespace nVQTESSP100 {

tQTM3CDO_FIFOPrimitive::tQTM3CDO_FIFOPrimitive(tOutTimerRecord* binding, tQTM3CDOTranslator* translator,
                                               tQTM3OutTimerInterruptDispatcher* dispatcher, tStatus2& status)
    : tQTM3OutputFIFOPrimitive(binding, translator, dispatcher, status) {
  if (failed(status)) return;
  if (translator->map() == nullptr || binding->timer != &translator->map()->outTimer) {
    setStatus(status, kErrMissingObject, kCDOSource, __LINE__);
    return;
  }
  _cdoTranslator = translator;
  _do = translator->map();
}

uint32_t tQTM3CDO_FIFOPrimitive::writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) {
  if (!usable(status) || _do == nullptr) {
    if (!failed(status)) setStatus(status, kErrMissingObject, kCDOSource, __LINE__);
    return 0;
  }
  // Ten bytes make two words, so at most 8 is returned. Fewer than four bytes make none, and a
  // null buffer is then accepted.
  const uint32_t words = byteCount / 4;
  if (words != 0 && buffer == nullptr) {
    setStatus(status, kErrMissingObject, kCDOSource, __LINE__);
    return 0;
  }
  // The port is chosen per word from the soft copy, as the block does: a
  // programming pass may switch it between two writes.
  uint32_t written = 0;
  for (uint32_t k = 0; k < words; ++k) {
    uint32_t word;
    // Copying bytewise avoids any alignment demand on the caller's buffer.
    std::memcpy(&word, buffer + 4 * k, sizeof word);
    const bool alternate = ((timer().reg20.softCopy() >> kAlternatePortBit) & 1u) != 0;
    if (alternate) {
      _do->reg0C.write(word, &status);
    } else {
      _do->reg1C.write(word, &status);
    }
    // The failing word is not counted, so the result covers only stores that succeeded.
    if (failed(status)) break;
    written += 4;
  }
  tScratchStatus readBack(status);
  _do->readBack(readBack);
  return written;
}

void tQTM3CDO_FIFOPrimitive::programBlock(tStatus2&) {}

void tQTM3CDO_FIFOPrimitive::prime(tStatus2& status) {
  const uint8_t zero[4] = {0, 0, 0, 0};
  writeSamples(zero, sizeof zero, status);
}

void tQTM3CDO_FIFOPrimitive::clear(tStatus2& status) {
  if (!usable(status)) return;
  timer().writeConfigStrobe(nOutTimerSequences::kConfigFIFOStrobe, &status);
  if (!failed(status)) timer().readBack(&status);
  // If the strobe or its read-back fails, the started state is left unchanged.
  if (!failed(status)) clearStarted(status);
}

}  // namespace nVQTESSP100
