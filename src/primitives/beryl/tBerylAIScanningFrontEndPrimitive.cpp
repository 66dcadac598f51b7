/*
 * Programs the whole scan list by direct register writes in one pass, so the entry-by-entry steps
 * are refused as unsupported. The pass strobes the begin bit, latches a range code for each
 * record, then sets the input mode once for the list. Steps that change the analog path raise a
 * shared delay, which is waited out at the end. The cached mode code links commits: it lets a
 * repeated code skip its write, and uncommit resets it.
 */
#include "primitives/beryl/tBerylAIScanningFrontEndPrimitive.h"

#include "primitives/ai/aiFrontEndDescriptor.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {
// The read view of 0x20: bits 0 and 2 both set in internal-source mode,
// both clear for differential pairs.
constexpr uint32_t kModeBits = 0x5;
}  // namespace

tBerylAIScanningFrontEndPrimitive::tBerylAIScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                                                     tBerylSyeoRegMap* board,
                                                                     uint32_t keepHardwareState, tStatus2& status)
    : tSimultaneousAIScanningFrontEndPrimitive(product, tSimultaneousFamily::beryl, status), _board(board) {
  // A null board raises no error here; uncommit and beginProgramming report it when they are
  // called.
  if (failed(status) || keepHardwareState != 0 || _board == nullptr) return;
  _board->reg24.setBits0to3(0, &status);
  _board->reg24.flush(&status, false);
}

bool tBerylAIScanningFrontEndPrimitive::isReady() {
  const uint32_t state = _state.getState();
  return state >= 1 && state <= 4 && _descriptor != nullptr && _board != nullptr;
}

void tBerylAIScanningFrontEndPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  // Set before the board check, so the state returns to 1 even when the board is missing.
  _state.setState1();
  if (_board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoBoard);
    return;
  }
  _board->reg24.setBits0to3(0, &status);
  _board->reg24.flush(&status, false);
  // Matches the 0 sent to 0x24, so a next list with mode code 0 skips that write.
  _cachedModeCode = 0;
}

void tBerylAIScanningFrontEndPrimitive::beginProgramming(tStatus2& status) {
  if (failed(status)) return;
  if (_board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoBoard);
    return;
  }
  // A pulse bit: the soft copy drops it after each write, so every begin
  // is written.
  _board->reg08.setBit0(1, &status);
  _board->reg08.flush(&status, false);
}

void tBerylAIScanningFrontEndPrimitive::writeSingleEntry(const tAISingleEntry&, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineWriteSingleEntry);
}

void tBerylAIScanningFrontEndPrimitive::writeConfigFIFOEntry(bool, bool, bool, uint16_t, uint32_t, uint32_t,
                                                             uint16_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineWriteConfigFIFOEntry);
}

void tBerylAIScanningFrontEndPrimitive::endProgramming(tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineEndProgramming);
}

void tBerylAIScanningFrontEndPrimitive::programScanList(tStatus2& status) {
  if (!checkProgrammable(status, kSource, kLineNoBoard, kLineChannelBeyondBoard)) return;
  beginProgramming(status);
  if (failed(status)) return;
  // Starts each pass from zero, so a delay raised by an earlier commit is not waited for again.
  _programDelay = 0;
  tInputMode mode;
  bool rangeChanged = false;
  for (size_t i = 0; i < _channelList.size(); ++i) {
    const tAIChannelRecord& record = _channelList[i];
    // Each pass overwrites mode, so the last record decides it for the whole list.
    if (!translateMode(record, mode, status, kSource)) return;
    uint16_t codeA = 0;
    uint16_t codeB = 0;
    lookUpRange(record, codeA, codeB, status);
    if (failed(status)) return;
    const uint32_t channel = record.physicalChannel;
    // The channel goes out before its range code, because 0x04 applies to the channel 0x00 names.
    // Two channels in a row with code 2 still need two writes of 0x04.
    _board->reg00.setBits0to4(channel & 0x1F, &status);
    _board->reg00.flush(&status, true);
    _board->reg04.setBits0to1(codeA & 3, &status);
    _board->reg04.flush(&status, true);
    if (failed(status)) return;
    // Reached only when both writes passed, so a failed one is not noted as the channel's range.
    // One changed channel is enough to need the range settling time.
    if (noteRangeCode(channel, codeA)) rangeChanged = true;
  }
  if (rangeChanged) raiseProgramDelay(settlingTime(kSettleRangeChanged), status);

  if (mode.differential) {
    // The code is forgotten in differential mode, so the next internal-source list writes 0x24
    // again.
    _cachedModeCode = kNoModeCode;
    // The present mode is read from the board, so a switch already in place costs neither a write
    // nor a wait. A masked value of 1 is neither mode, and both branches would then write the
    // switch.
    const uint32_t present = _board->statusRegA.read(&status) & kModeBits;
    if (!failed(status) && present != 0) {
      _board->reg20.setBit3(1, &status);
      _board->reg20.setBit1(1, &status);
      _board->reg20.flush(&status, false);
      raiseProgramDelay(settlingTime(kSettleDifferentialMode), status);
    }
  } else {
    if (_cachedModeCode != mode.code) {
      _board->reg24.setBits0to3(mode.code, &status);
      _board->reg24.flush(&status, false);
      raiseProgramDelay(settlingTime(kSettleModeCode), status);
      // Cached only after a good write, so a failed one is tried again at the next commit.
      if (!failed(status)) _cachedModeCode = mode.code;
    }
    const uint32_t present = _board->statusRegA.read(&status) & kModeBits;
    if (!failed(status) && present != kModeBits) {
      _board->reg20.setBit2(1, &status);
      _board->reg20.setBit0(1, &status);
      _board->reg20.flush(&status, false);
      raiseProgramDelay(settlingTime(kSettleInternalMode), status);
    }
  }
  settle(status);
}

}  // namespace nVQTESSP100
