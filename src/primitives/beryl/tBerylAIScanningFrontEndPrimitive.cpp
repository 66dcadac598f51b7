#include "primitives/beryl/tBerylAIScanningFrontEndPrimitive.h"

#include "primitives/ai/aiFrontEndDescriptor.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {
const tAIFrontEndCaps* descriptorOf(const tProductCapsRecord* product) {
  return product != nullptr ? product->aiFrontEnd() : nullptr;
}
// The read view of 0x20: bits 0 and 2 both set in internal-source mode,
// both clear for differential pairs.
constexpr uint32_t kModeBits = 0x5;
}  // namespace

tBerylAIScanningFrontEndPrimitive::tBerylAIScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                                                     tBerylSyeoRegMap* board,
                                                                     uint32_t keepHardwareState, tStatus2& status)
    : tBaseQTM3AIScanningFrontEndPrimitive(descriptorOf(product), status), _board(board), _product(product) {
  if (failed(status)) return;
  if (!_channelRangeCodes.resize(simultaneousChannelCount(_descriptor), kNoRangeCode)) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  if (keepHardwareState != 0 || _board == nullptr) return;
  _board->reg24.setBits0to3(0, &status);
  _board->reg24.flush(&status, false);
}

bool tBerylAIScanningFrontEndPrimitive::isReady() {
  const uint32_t state = _state.getState();
  return state >= 1 && state <= 4 && _descriptor != nullptr && _board != nullptr;
}

void tBerylAIScanningFrontEndPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  programScanList(status);
  if (failed(status)) {
    tScratchStatus undo(status);
    uncommit(undo);
    return;
  }
  _state.setState2();
}

void tBerylAIScanningFrontEndPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  _state.setState1();
  if (_board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoBoard);
    return;
  }
  _board->reg24.setBits0to3(0, &status);
  _board->reg24.flush(&status, false);
  _cachedModeCode = 0;
}

void tBerylAIScanningFrontEndPrimitive::restartProgramDelay(tStatus2& status) {
  if (failed(status)) return;
  _postProgramDelayTimer.reset();
  _postProgramDelayTimer.setTimeout(_programDelay, kTimerMicroseconds, &status);
  _postProgramDelayTimer.start(&status);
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

void tBerylAIScanningFrontEndPrimitive::raiseProgramDelay(uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  if (value > _programDelay) _programDelay = value;
}

uint32_t tBerylAIScanningFrontEndPrimitive::settlingTime(tSettlingTime which) const {
  return nAIFrontEndDescriptor::settlingTime(_descriptor, which);
}

void tBerylAIScanningFrontEndPrimitive::programScanList(tStatus2& status) {
  if (failed(status)) return;
  if (_board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoBoard);
    return;
  }
  if (listFailed(status)) return;
  if (_channelRangeCodes.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  // The channel indexes the cache and is cut to five bits on its way to
  // the board: one beyond either must not get that far.
  for (size_t i = 0; i < _channelList.size(); ++i) {
    if (_channelList[i].physicalChannel >= _channelRangeCodes.size()) {
      setStatus(status, kErrIndexOutOfRange, kSource, kLineChannelBeyondBoard);
      return;
    }
  }
  beginProgramming(status);
  if (failed(status)) return;
  _programDelay = 0;
  tInputMode mode;
  bool rangeChanged = false;
  for (size_t i = 0; i < _channelList.size(); ++i) {
    const tAIChannelRecord& record = _channelList[i];
    if (!translateInputMode(tSimultaneousFamily::beryl, tModeTranslator::frontEnd, record.firstInput,
                            record.secondInput, mode, status, kSource)) {
      return;
    }
    uint16_t codeA = 0;
    uint16_t codeB = 0;
    lookUpRange(record, codeA, codeB, status);
    if (failed(status)) return;
    const uint32_t channel = record.physicalChannel;
    _board->reg00.setBits0to4(channel & 0x1F, &status);
    _board->reg00.flush(&status, true);
    _board->reg04.setBits0to1(codeA & 3, &status);
    _board->reg04.flush(&status, true);
    if (failed(status)) return;
    if (_channelRangeCodes[channel] != codeA) {
      _channelRangeCodes[channel] = codeA;
      rangeChanged = true;
    }
  }
  if (rangeChanged) raiseProgramDelay(settlingTime(kSettleRangeChanged), status);

  if (mode.differential) {
    _cachedModeCode = kNoModeCode;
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
  restartProgramDelay(status);
  if (failed(status) || !_postProgramDelayTimer.isRunning()) return;
  _postProgramDelayTimer.waitSpinning(&status);
}

}  // namespace nVQTESSP100
