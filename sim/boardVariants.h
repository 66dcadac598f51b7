// Variants of the bridge model and the boards behind it that the board
// devices and their self-tests are tried on: the transfer-size fields of
// bridge registers 0x0C and 0x10, the QTM3 revision word, a board-services
// scratch register (0x04) with stuck data lines, a Garnet board's own
// endpoint geometry, a Beryl common-block scratch register, and board
// logic behind port 1 that drops data lines of one register. The ready bits
// at once, after k polls or never are tBoardReadinessModel's.
#pragma once

#include <cstdint>

#include "configPortDevice.h"
#include "lintelBridgeModel.h"
#include "simRegisterWindow.h"

namespace nSim {

// Bits 12..15 of 0x0C and 16..19 of 0x10 (the transfer sizes A and B as
// log2) into the options, the rest of both registers kept.
void transferSizeFields(tLintelBridgeModel::tOptions& options, uint32_t log2A, uint32_t log2B);

// What QTM3 board services 0x60 reads (0x08050501, 0x08050509, 0, ...).
void revisionWord(tSimRegisterWindow& window, uint32_t word, uint32_t qtm3Offset = 0x20000);

// A 32-bit register that reads back what was written, with data lines
// stuck at 0 or at 1.
void stuckRegister(tSimRegisterWindow& window, uint32_t offset, uint32_t stuckAt0, uint32_t stuckAt1);
inline void stuckScratch(tSimRegisterWindow& window, uint32_t stuckAt0, uint32_t stuckAt1,
                         uint32_t qtm3Offset = 0x20000) {
  stuckRegister(window, qtm3Offset + 0x04, stuckAt0, stuckAt1);
}
// The Beryl composite map's common-block 0x0C (0x40000 into the window).
inline void berylCommonScratch(tSimRegisterWindow& window, uint32_t stuckAt0 = 0, uint32_t stuckAt1 = 0) {
  stuckRegister(window, 0x40000 + 0x0C, stuckAt0, stuckAt1);
}

// The values a Beryl board's common block reports in 0x04 and 0x08 (0x40000
// into the window), as the board list's Beryl boards show them.
inline constexpr uint32_t kBerylCommon04 = 0x15101234;
inline constexpr uint32_t kBerylCommon08 = 0x00C0FFEE;
inline void berylCommonValues(tSimRegisterWindow& window, uint32_t value04 = kBerylCommon04,
                              uint32_t value08 = kBerylCommon08) {
  window.setReadValue(0x40000 + 0x04, 4, value04);
  window.setReadValue(0x40000 + 0x08, 4, value08);
}

// The status-push geometry of a Garnet board's own endpoint (0x38000 +
// 0x2000): eleven slots of eight words, as the bridge's.
void garnetBoardEndpoint(tSimRegisterWindow& window, uint32_t slots = 11, uint32_t wordsPerSlot = 8);

// The identification words of a Garnet board's common block (0x38000 +
// 0x04 and + 0x08), as the board reports them.
void garnetCommonRegisters(tSimRegisterWindow& window, uint32_t reg04, uint32_t reg08);

// Board logic behind a port whose register `offset` loses the data lines
// of `dropped` on the way back (the Quartz 0x0C dropping bit 7).
class tDroppingLinesDevice final : public iSimConfigPortDevice {
 public:
  tDroppingLinesDevice(iSimConfigPortDevice& inner, uint32_t offset, uint8_t dropped)
      : _inner(inner), _offset(offset), _dropped(dropped) {}
  uint64_t transfer(const tTransfer& transfer) override;

 private:
  iSimConfigPortDevice& _inner;
  uint32_t _offset;
  uint8_t _dropped;
};

}  // namespace nSim
