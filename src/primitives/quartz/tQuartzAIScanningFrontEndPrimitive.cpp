/*
 * Programs range codes, input mode and channel group straight into board registers, and separately
 * encodes the same choices as a table for USB boards. A commit goes through programScanList, which
 * latches the ranges channel by channel, then switches the mode, and settles once at the end.
 * Cached range and mode codes let it tell a real change from a repeat, so they have to stay in
 * step with the registers. The translator touches no hardware and shares no state with the
 * primitive.
 */
#include "primitives/quartz/tQuartzAIScanningFrontEndPrimitive.h"

#include <bit>

#include "primitives/ai/aiFrontEndDescriptor.h"
#include "support/status.h"

namespace nVQTESSP100 {

tQuartzAIScanningFrontEndPrimitive::tQuartzAIScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                                                       tQuartz* board, uint32_t keepHardwareState,
                                                                       tStatus2& status)
    : tQuartzAIScanningFrontEndPrimitive(product, board, keepHardwareState, tSimultaneousFamily::quartz, status) {
  // The delegated constructor has already stored the board, and a null one is tolerated here
  // without an error. The clearing is done in this constructor alone, so a derived class using the
  // protected one causes no register write.
  if (failed(status) || keepHardwareState != 0 || _quartz == nullptr) return;
  _quartz->reg16.setBits0to4(0, &status);
  _quartz->reg16.flush(&status, false);
}

tQuartzAIScanningFrontEndPrimitive::tQuartzAIScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                                                       tQuartz* board, uint32_t,
                                                                       tSimultaneousFamily family, tStatus2& status)
    : tSimultaneousAIScanningFrontEndPrimitive(product, family, status), _quartz(board) {}

bool tQuartzAIScanningFrontEndPrimitive::isReady() {
  // Besides a state from 1 to 4, this asks for a descriptor, a board and a usable range cache; an
  // empty cache counts as not ready.
  const uint32_t state = _state.getState();
  return state >= 1 && state <= 4 && _descriptor != nullptr && hasBoard() && !_channelRangeCodes.failed() &&
         !_channelRangeCodes.empty();
}

void tQuartzAIScanningFrontEndPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  // The state goes back to 1 even when the board is missing and an error follows.
  _state.setState1();
  if (_quartz == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoBoard);
    return;
  }
  _quartz->reg16.setBits0to4(0, &status);
  _quartz->reg16.flush(&status, false);
  // Matches the code just cleared in 0x16, so a following commit that wants code 0 does not write
  // it again, while any other code is seen as a change.
  _cachedModeCode = 0;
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
  // Entry-by-entry programming is refused, here and in the next two methods; programScanList does
  // the whole job and calls just beginProgramming.
  setStatus(status, kErrUnsupported, kSource, kLineWriteSingleEntry);
}

void tQuartzAIScanningFrontEndPrimitive::writeConfigFIFOEntry(bool, bool, bool, uint16_t, uint32_t, uint32_t,
                                                              uint16_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineWriteConfigFIFOEntry);
}

void tQuartzAIScanningFrontEndPrimitive::endProgramming(tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineEndProgramming);
}

void tQuartzAIScanningFrontEndPrimitive::programScanList(tStatus2& status) {
  if (!checkProgrammable(status, kSource, kLineNoBoard, kLineChannelBeyondBoard)) return;
  beginProgramming(status);
  if (failed(status)) return;
  // Each change below raises this delay, and settle uses it at the end; without the reset, a
  // commit would inherit the wait of the one before.
  _programDelay = 0;
  tInputMode mode;
  uint32_t unused = allChannels();
  bool rangeChanged = false;
  for (size_t i = 0; i < _channelList.size(); ++i) {
    const tAIChannelRecord& record = _channelList[i];
    if (!translateMode(record, mode, status, kSource)) return;
    uint16_t codeA = 0;
    uint16_t codeB = 0;
    lookUpRange(record, codeA, codeB, status);
    if (failed(status)) return;
    const uint32_t channel = record.physicalChannel;
    // The channel has to be selected before its code is written, because 0x0E acts on the channel
    // 0x0D names.
    _quartz->reg0D.write(channel & 0x1F, &status);
    _quartz->reg0E.write(codeA & 3, &status);
    if (failed(status)) return;
    // Noted after both writes succeeded, so a latch that failed is not taken for done at the next
    // commit.
    if (noteRangeCode(channel, codeA)) rangeChanged = true;
    unused &= ~(1u << channel);
  }
  if (_channelList.appendUnusedChannel != 0 && unused != 0) {
    // The lowest channel no record named is taken: with four channels and records for 0 and 2,
    // unused is binary 1010 and channel 1 is chosen. It gets its cached range code again, so this
    // adds no range settling.
    const uint32_t channel = static_cast<uint32_t>(std::countr_zero(unused));
    _quartz->reg0D.write(channel & 0x1F, &status);
    _quartz->reg0E.write(_channelRangeCodes[channel] & 3, &status);
  }
  if (rangeChanged) raiseProgramDelay(settlingTime(kSettleRangeChanged), status);

  if (mode.differential) {
    // Forgets the internal code, so the next commit with an internal source writes its code again
    // whatever it is.
    _cachedModeCode = kNoModeCode;
    const uint8_t present = _quartz->reg15.read(&status);
    // The command is sent, and its settling time added, when 0x15 still shows a bit of the
    // internal command (5, bits 0 and 2). The other branch tests 0x0A, the bits of the
    // differential command, in the same way.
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
      // A failed write leaves the old cached code, so the next commit tries again.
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
  // With groups of 8, channels 3 and 9 set bits 0 and 1 and count as several, while channels 16
  // and 17 both set bit 2 and give group 2. An empty list sets no bit and leaves here too, so the
  // first record is not read below.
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
  // This check and the next come before the table is cleared, so on these errors the caller's
  // table keeps its earlier content.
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
  // Shifting a 32-bit value by 32 is undefined in C++, so 32 channels or more take the full mask
  // directly; 8 channels give 0xFF.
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
    // Channel 3 with range code 2 becomes 0x0203.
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
  // Both mode outputs are written on success alone; after an earlier return they still hold what
  // the caller put there.
  modeCode = mode.code;
}

}  // namespace nVQTESSP100
