/*
 * Helpers that vary a bridge model through its options or its window, and a device wrapper that
 * clears bits in another device's answers.
 */
#include "boardVariants.h"

namespace nSim {

void transferSizeFields(tLintelBridgeModel::tOptions& options, uint32_t log2A, uint32_t log2B) {
  // Only the four-bit field changes: 0x12345 with log2A 7 becomes 0x17345.
  options.configuration = (options.configuration & ~0xF000u) | ((log2A & 0xF) << 12);
  options.register10 = (options.register10 & ~0xF0000u) | ((log2B & 0xF) << 16);
}

void revisionWord(tSimRegisterWindow& window, uint32_t word, uint32_t qtm3Offset) {
  window.setReadValue(qtm3Offset + 0x60, 4, word);
}

void stuckRegister(tSimRegisterWindow& window, uint32_t offset, uint32_t stuckAt0, uint32_t stuckAt1) {
  window.onWrite(offset, [=](tSimRegisterWindow& w, uint32_t at, uint32_t width, uint64_t value) {
    // Stuck at 0 is applied last and wins where both masks name a line: 0x0F with stuckAt1 0x80
    // and stuckAt0 0x01 reads 0x8E.
    w.setReadValue(at, width, (value | stuckAt1) & ~uint64_t{stuckAt0});
  });
}

void garnetBoardEndpoint(tSimRegisterWindow& window, uint32_t slots, uint32_t wordsPerSlot) {
  // The defaults, 11 slots of 8 words, give 0x0B08.
  window.setReadValue(0x38000 + 0x2000, 4, ((slots & 0xFF) << 8) | (wordsPerSlot & 0xFF));
}

void garnetCommonRegisters(tSimRegisterWindow& window, uint32_t reg04, uint32_t reg08) {
  window.setReadValue(0x38000 + 0x04, 4, reg04);
  window.setReadValue(0x38000 + 0x08, 4, reg08);
}

uint64_t tDroppingLinesDevice::transfer(const tTransfer& transfer) {
  const uint64_t answer = _inner.transfer(transfer);
  // Only a read that starts exactly at the offset loses its lines.
  if (transfer.write || transfer.offset != _offset) return answer;
  return answer & ~uint64_t{_dropped};
}

}  // namespace nSim
