#include "primitives/quartz/tQuartzAIScanningFrontEndPrimitive.h"

#include <bit>

#include "primitives/ai/aiFrontEndDescriptor.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {
const tAIFrontEndCaps* descriptorOf(const tProductCapsRecord* product) {
  return product != nullptr ? product->aiFrontEnd() : nullptr;
}
}  // namespace

tQuartzAIScanningFrontEndPrimitive::tQuartzAIScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                                                       tQuartz* board, uint32_t keepHardwareState,
                                                                       tStatus2& status)
    : tQuartzAIScanningFrontEndPrimitive(product, board, keepHardwareState, tSimultaneousFamily::quartz, status) {
  if (failed(status) || keepHardwareState != 0 || _quartz == nullptr) return;
  _quartz->reg16.setBits0to4(0, &status);
  _quartz->reg16.flush(&status, false);
}

tQuartzAIScanningFrontEndPrimitive::tQuartzAIScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                                                       tQuartz* board, uint32_t,
                                                                       tSimultaneousFamily family, tStatus2& status)
    : tBaseQTM3AIScanningFrontEndPrimitive(descriptorOf(product), status),
      _quartz(board),
      _product(product),
      _family(family) {
  if (failed(status)) return;
  if (!_channelRangeCodes.resize(simultaneousChannelCount(_descriptor), kNoRangeCode)) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
  }
}

bool tQuartzAIScanningFrontEndPrimitive::isReady() {
  const uint32_t state = _state.getState();
  return state >= 1 && state <= 4 && _descriptor != nullptr && hasBoard() && !_channelRangeCodes.failed() &&
         !_channelRangeCodes.empty();
}

void tQuartzAIScanningFrontEndPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  programScanList(status);
  if (failed(status)) {
    tScratchStatus undo(status);
    uncommit(undo);
    return;
  }
  _state.setState2();
}

void tQuartzAIScanningFrontEndPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  _state.setState1();
  if (_quartz == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoBoard);
    return;
  }
  _quartz->reg16.setBits0to4(0, &status);
  _quartz->reg16.flush(&status, false);
  _cachedModeCode = 0;
}

void tQuartzAIScanningFrontEndPrimitive::restartProgramDelay(tStatus2& status) {
  if (failed(status)) return;
  _postProgramDelayTimer.reset();
  _postProgramDelayTimer.setTimeout(_programDelay, kTimerMicroseconds, &status);
  _postProgramDelayTimer.start(&status);
}

void tQuartzAIScanningFrontEndPrimitive::beginProgramming(tStatus2& status) {
  if (failed(status)) return;
  if (_quartz == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoBoard);
    return;
  }
  _quartz->reg0F.write(1, &status);
}

void tQuartzAIScanningFrontEndPrimitive::writeSingleEntry(const tAISingleEntry&, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineWriteSingleEntry);
}

void tQuartzAIScanningFrontEndPrimitive::writeConfigFIFOEntry(bool, bool, bool, uint16_t, uint32_t, uint32_t,
                                                              uint16_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineWriteConfigFIFOEntry);
}

void tQuartzAIScanningFrontEndPrimitive::endProgramming(tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineEndProgramming);
}

void tQuartzAIScanningFrontEndPrimitive::raiseProgramDelay(uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  if (value > _programDelay) _programDelay = value;
}

bool tQuartzAIScanningFrontEndPrimitive::checkProgrammable(tStatus2& status, const char* source) {
  if (failed(status)) return false;
  if (!hasBoard()) {
    setStatus(status, kErrMissingObject, source, kLineNoBoard);
    return false;
  }
  if (listFailed(status)) return false;
  if (_channelRangeCodes.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return false;
  }
  // The channel indexes the cache and is cut to five bits on its way to
  // the board: one beyond either must not get that far.
  for (size_t i = 0; i < _channelList.size(); ++i) {
    if (_channelList[i].physicalChannel >= _channelRangeCodes.size()) {
      setStatus(status, kErrIndexOutOfRange, source, kLineChannelBeyondBoard);
      return false;
    }
  }
  return true;
}

bool tQuartzAIScanningFrontEndPrimitive::translateMode(const tAIChannelRecord& record, tInputMode& mode,
                                                       tStatus2& status) const {
  const char* source = _family == tSimultaneousFamily::jasper ? "tJasperAIScanningFrontEndPrimitive" : kSource;
  return translateInputMode(_family, tModeTranslator::frontEnd, record.firstInput, record.secondInput, mode, status,
                            source);
}

bool tQuartzAIScanningFrontEndPrimitive::noteRangeCode(uint32_t channel, uint16_t codeA) {
  if (_channelRangeCodes[channel] == codeA) return false;
  _channelRangeCodes[channel] = codeA;
  return true;
}

uint32_t tQuartzAIScanningFrontEndPrimitive::settlingTime(tSettlingTime which) const {
  return nAIFrontEndDescriptor::settlingTime(_descriptor, which);
}

void tQuartzAIScanningFrontEndPrimitive::settle(tStatus2& status) {
  restartProgramDelay(status);
  if (failed(status) || !_postProgramDelayTimer.isRunning()) return;
  _postProgramDelayTimer.waitSpinning(&status);
}

uint32_t tQuartzAIScanningFrontEndPrimitive::allChannels() const {
  const size_t n = _channelRangeCodes.size();
  return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
}

void tQuartzAIScanningFrontEndPrimitive::programScanList(tStatus2& status) {
  if (!checkProgrammable(status, kSource)) return;
  beginProgramming(status);
  if (failed(status)) return;
  _programDelay = 0;
  tInputMode mode;
  uint32_t unused = allChannels();
  bool rangeChanged = false;
  for (size_t i = 0; i < _channelList.size(); ++i) {
    const tAIChannelRecord& record = _channelList[i];
    if (!translateMode(record, mode, status)) return;
    uint16_t codeA = 0;
    uint16_t codeB = 0;
    lookUpRange(record, codeA, codeB, status);
    if (failed(status)) return;
    const uint32_t channel = record.physicalChannel;
    _quartz->reg0D.write(channel & 0x1F, &status);
    _quartz->reg0E.write(codeA & 3, &status);
    if (failed(status)) return;
    if (noteRangeCode(channel, codeA)) rangeChanged = true;
    unused &= ~(1u << channel);
  }
  if (_channelList.appendUnusedChannel != 0 && unused != 0) {
    const uint32_t channel = static_cast<uint32_t>(std::countr_zero(unused));
    _quartz->reg0D.write(channel & 0x1F, &status);
    _quartz->reg0E.write(_channelRangeCodes[channel] & 3, &status);
  }
  if (rangeChanged) raiseProgramDelay(settlingTime(kSettleRangeChanged), status);

  if (mode.differential) {
    _cachedModeCode = kNoModeCode;
    const uint8_t present = _quartz->reg15.read(&status);
    if (!failed(status) && (present & 0x05) != 0) {
      _quartz->reg15.write(kDifferentialMode, &status);
      raiseProgramDelay(settlingTime(kSettleDifferentialMode), status);
    }
  } else {
    if (nAIFrontEndDescriptor::channelGroupSize(_descriptor) != 0) selectGroup(status);
    if (_cachedModeCode != mode.code) {
      _quartz->reg16.setBits0to4(mode.code, &status);
      _quartz->reg16.flush(&status, false);
      raiseProgramDelay(settlingTime(kSettleModeCode), status);
      if (!failed(status)) _cachedModeCode = mode.code;
    }
    const uint8_t present = _quartz->reg15.read(&status);
    if (!failed(status) && (present & 0x0A) != 0) {
      _quartz->reg15.write(kInternalMode, &status);
      raiseProgramDelay(settlingTime(kSettleInternalMode), status);
    }
  }
  settle(status);
}

void tQuartzAIScanningFrontEndPrimitive::selectGroup(tStatus2& status) {
  if (failed(status)) return;
  const uint32_t size = nAIFrontEndDescriptor::channelGroupSize(_descriptor);
  // Channels are below 32 here, so there are at most 32 groups.
  uint32_t groups = 0;
  for (size_t i = 0; i < _channelList.size(); ++i) groups |= 1u << (_channelList[i].physicalChannel / size);
  if (std::popcount(groups) != 1) {
    _quartz->reg15.write(kSeveralGroups, &status);
    return;
  }
  const uint32_t group = _channelList[0].physicalChannel / size;
  // Two bits of 0x16 name the group: a fifth group would select the first.
  if (group > 3) {
    setStatus(status, kErrIndexOutOfRange, kSource, kLineGroupBeyondRegister);
    return;
  }
  _quartz->reg15.write(kOneGroup, &status);
  _quartz->reg16.setBits5to6(group, &status);
  _quartz->reg16.flush(&status, false);
}

// --- The USB channel table ---------------------------------------------------

void tQuartzAIFrontEndPrimDataTranslator::translate(const tAIChannelList& list, const tProductCapsRecord* product,
                                                    tVector<uint16_t>& table, uint32_t& modeFlag,
                                                    uint8_t& modeCode, tStatus2& status) {
  if (failed(status)) return;
  if (list.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  if (product == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoProduct);
    return;
  }
  const tAIFrontEndCaps* descriptor = product->aiFrontEnd();
  const tSimultaneousFamily family =
      product->familyIs("jspr") ? tSimultaneousFamily::jasper : tSimultaneousFamily::quartz;
  const uint32_t channels = simultaneousChannelCount(descriptor);
  table.clear();
  uint32_t unused = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
  tInputMode mode;
  for (size_t i = 0; i < list.size(); ++i) {
    const tAIChannelRecord& record = list[i];
    if (!translateInputMode(family, tModeTranslator::dataTranslator, record.firstInput, record.secondInput, mode,
                            status, kSource)) {
      return;
    }
    uint16_t codeA = 0;
    uint16_t codeB = 0;
    tAIFrontEndCaps::findRange(descriptor, &record.range, codeA, codeB, tStatusRef::of(status));
    if (failed(status)) return;
    // The channel has the low byte of the entry and a bit of the unused
    // mask; beyond the board it would spill into the range code.
    if (record.physicalChannel >= channels) {
      setStatus(status, kErrIndexOutOfRange, kSource, kLineChannelBeyondBoard);
      return;
    }
    if (!table.push_back(static_cast<uint16_t>(record.physicalChannel | (uint32_t{codeA} << 8)))) {
      setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
      return;
    }
    unused &= ~(1u << record.physicalChannel);
  }
  if (list.appendUnusedChannel != 0 && unused != 0) {
    if (!table.push_back(static_cast<uint16_t>(std::countr_zero(unused)))) {
      setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
      return;
    }
  }
  // The device's flag is the other way round: 1 for an internal source.
  // An empty list leaves the front end's starting mode, internal code 0.
  modeFlag = mode.differential ? 0 : 1;
  modeCode = mode.code;
}

}  // namespace nVQTESSP100
