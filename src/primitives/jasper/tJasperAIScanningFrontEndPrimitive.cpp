/*
 * Programs the analog input front end of a Jasper board by direct register writes. programScanList
 * starts the latch handshake, writes a range code for each listed channel, then sets the channel
 * group and input mode, and finally waits for the settling time collected on the way. The
 * constructor and uncommit put the board into its idle mode.
 */
#include "primitives/jasper/tJasperAIScanningFrontEndPrimitive.h"

#include <bit>

#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

namespace nVQTESSP100 {

tJasperAIScanningFrontEndPrimitive::tJasperAIScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                                                       tJasper* board, uint32_t keepHardwareState,
                                                                       tStatus2& status)
    : tQuartzAIScanningFrontEndPrimitive(product, nullptr, keepHardwareState, tSimultaneousFamily::jasper, status),
      _jasper(board) {
  // A kept hardware state means no register is written here. A null board is accepted without an
  // error at this point; beginProgramming refuses it later.
  if (failed(status) || keepHardwareState != 0 || _jasper == nullptr) return;
  _jasper->reg16.setBits0to3(kIdleModeCode, &status);
  _jasper->reg16.flush(&status, false);
  beginProgramming(status);
}

// Uses the board pointer unchecked, so callers must have tested it first.
void tJasperAIScanningFrontEndPrimitive::waitForLatch(tStatus2& status) {
  if (failed(status)) return;
  tHardwarePollingTimer wait(kLatchLimitSeconds, kTimerSeconds, &status, kErrAIRangeLatchTimeout);
  // A failed read answers all ones: the loop then ends on the status.
  wait.waitUntil([&] { return _jasper->reg0E.readBit2(&status) == 0; });
}

void tJasperAIScanningFrontEndPrimitive::beginProgramming(tStatus2& status) {
  if (failed(status)) return;
  if (_jasper == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoBoard);
    return;
  }
  _jasper->reg0F.write(1, &status);
  waitForLatch(status);
}

void tJasperAIScanningFrontEndPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  beginProgramming(status);
  // The state goes back even when the latch wait failed. The status check below it also keeps a
  // null board from being used, as beginProgramming has then set an error.
  _state.setState1();
  if (failed(status)) return;
  _jasper->reg16.setBits0to3(kIdleModeCode, &status);
  _jasper->reg16.flush(&status, false);
  _cachedModeCode = 0;
}

// Single entries, FIFO entries and a separate end of programming are refused on this board,
// because programScanList does the whole job itself.
void tJasperAIScanningFrontEndPrimitive::writeSingleEntry(const tAISingleEntry&, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineWriteSingleEntry);
}

void tJasperAIScanningFrontEndPrimitive::writeConfigFIFOEntry(bool, bool, bool, uint16_t, uint32_t, uint32_t,
                                                              uint16_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineWriteConfigFIFOEntry);
}

void tJasperAIScanningFrontEndPrimitive::endProgramming(tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineEndProgramming);
}

void tJasperAIScanningFrontEndPrimitive::programScanList(tStatus2& status) {
  if (!checkProgrammable(status, kSource, kLineNoBoard, kLineChannelBeyondBoard)) return;
  beginProgramming(status);
  if (failed(status)) return;
  _programDelay = 0;
  tInputMode mode;
  uint32_t unused = allChannels();
  bool rangeChanged = false;
  // Read before anything changes it, so the differential branch can tell whether a group was
  // selected until now.
  const uint32_t previousGroups = _jasper->reg15.readBits4to7(&status);
  if (failed(status)) return;
  uint32_t group = 0;
  for (size_t i = 0; i < _channelList.size(); ++i) {
    const tAIChannelRecord& record = _channelList[i];
    if (!translateMode(record, mode, status, kSource)) return;
    const uint32_t channel = record.physicalChannel;
    // Eight channels form a group: channel 13 lies in group 1, which later sets the field to 1 <<
    // 1 = 2. After the loop, group and mode hold the values of the last entry.
    group = channel >> 3;
    uint16_t codeA = 0;
    uint16_t codeB = 0;
    lookUpRange(record, codeA, codeB, status);
    if (failed(status)) return;
    // The channel number goes first, since the range code written next applies to the channel
    // selected here.
    _jasper->reg0D.write(channel & 0x1F, &status);
    _jasper->reg0E.write(codeA & 3, &status);
    if (failed(status)) return;
    if (noteRangeCode(channel, codeA)) rangeChanged = true;
    unused &= ~(1u << channel);
    // The latch must be free again before the next pass selects another channel.
    waitForLatch(status);
    if (failed(status)) return;
  }
  // Picks the lowest channel not in the list: with channels 0 to 2 listed out of 8, unused is 0xF8
  // and the result is 3. The zero test matters, as countr_zero would give 32 for an empty mask.
  if (_channelList.appendUnusedChannel != 0 && unused != 0) {
    const uint32_t channel = static_cast<uint32_t>(std::countr_zero(unused));
    _jasper->reg0D.write(channel & 0x1F, &status);
    _jasper->reg0E.write(_channelRangeCodes[channel] & 3, &status);
  }
  if (rangeChanged) raiseProgramDelay(settlingTime(kSettleRangeChanged), status);

  if (mode.differential) {
    _cachedModeCode = kNoModeCode;
    // With no group selected before, nothing switches, so neither the write nor its settling time
    // is needed.
    if (previousGroups != 0) {
      _jasper->reg15.setBits4to7(0, &status);
      _jasper->reg15.flush(&status, false);
      raiseProgramDelay(settlingTime(kSettleDifferentialMode), status);
    }
  } else {
    // 0x10 << group in a byte: from group 4 on the bit would leave the
    // register and select no group at all.
    if (group > 3) {
      setStatus(status, kErrIndexOutOfRange, kSource, kLineGroupBeyondRegister);
      return;
    }
    _jasper->reg15.setBits4to7(1u << group, &status);
    _jasper->reg15.flush(&status, false);
    raiseProgramDelay(settlingTime(kSettleDifferentialMode), status);
    _jasper->reg16.setBits0to3(mode.code, &status);
    _jasper->reg16.flush(&status, false);
    raiseProgramDelay(settlingTime(kSettleModeCode), status);
    // Remembered only after the writes succeeded, so a failed one is not taken for the board's
    // current mode.
    if (!failed(status)) _cachedModeCode = mode.code;
  }
  settle(status);
}

}  // namespace nVQTESSP100
