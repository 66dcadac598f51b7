/*
 * Runs the output timer's register sequences on behalf of the signal units and the FIFO. Fields
 * are edited in soft copies, flushed in the order the timer needs, and followed by a bus read-back
 * while the status is still good. Counter loads put the count in its register before the command
 * strobe that takes it. tProgrammingPass brackets a group of such sequences with a begin and an
 * end strobe and a use count in the shared record.
 */
#include "primitives/qtm3/output/outTimerSequences.h"

#include <atomic>

#include "support/status.h"

namespace nVQTESSP100 {
namespace nOutTimerSequences {

namespace {

constexpr uint32_t bit(uint32_t n) { return uint32_t{1} << n; }

// The counter-arm bits of the start word.
constexpr uint32_t kArmSegmentCounter = bit(22);
constexpr uint32_t kArmUpdateCounter = bit(24);
constexpr uint32_t kArmIntervalCounter = bit(26);

// Every interrupt source of the timer off.
constexpr uint32_t kDisableAllSources = 0xFFFFFFFFu;

// 0x1C bits 4..6 for an update clock the timer derives itself.
constexpr uint32_t kInternalUpdateClock = 6;

// Writes the register when its soft copy is dirty.
inline void flush(tMapRegister& reg, tStatus2& status) { reg.flush(&status, false); }
inline void forceFlush(tMapRegister& reg, tStatus2& status) { reg.flush(&status, true); }
inline void readBack(tOutTimer& timer, tStatus2& status) {
  if (!failed(status)) timer.readBack(&status);
}

}  // namespace

// A record without a timer makes the pass inert without raising an error. _begun is settled here
// once, so a status that fails later in the scope does not stop the destructor from balancing the
// count.
tProgrammingPass::tProgrammingPass(tOutTimerRecord& record, tStatus2& status)
    : _record(record), _status(status), _begun(!failed(status) && record.timer != nullptr) {
  if (!_begun) return;
  // The count is a plain field of the record, so each change goes through atomic_ref. It moves
  // before the strobe both here and in the destructor.
  std::atomic_ref<uint32_t>(_record.useCount).fetch_add(1);
  _record.timer->writeConfigStrobe(kConfigBeginProgramming, &status);
}

tProgrammingPass::~tProgrammingPass() {
  if (!_begun) return;
  tScratchStatus end(_status);
  std::atomic_ref<uint32_t>(_record.useCount).fetch_sub(1);
  _record.timer->writeConfigStrobe(kConfigEndProgramming, end);
}

void resetForProgramming(tOutTimer& timer, tStatus2& status) {
  if (failed(status)) return;
  timer.writeConfigStrobe(kConfigReset, &status);
  // Of the registers from here on, only reg2C is written at once. The timer keeps its old field
  // values until later sequences flush these copies.
  timer.reg1C.set(0, &status);
  timer.reg20.set(0, &status);
  timer.reg26.setBit0(1, &status);
  timer.reg04.set(0, &status);
  timer.reg08.set(0, &status);
  timer.reg0C.set(0, &status);
  timer.reg10.set(0, &status);
  timer.reg14.set(0, &status);
  timer.reg18.set(0, &status);
  timer.reg2C.write(kDisableAllSources, &status);
  timer.writeConfigStrobe(kConfigFIFOStrobe, &status);
  readBack(timer, status);
}

void programStartTriggerMode(tOutTimer& timer, uint32_t mode, tStatus2& status) {
  if (failed(status)) return;
  timer.reg20.setBits7To8(mode, &status);
  timer.reg20.setBit27(0, &status);
  flush(timer.reg20, status);
  readBack(timer, status);
}

void programUpdateClock(tOutTimer& timer, uint32_t modeFlag, uint32_t select, uint32_t polarity, tStatus2& status) {
  if (failed(status)) return;
  // All three fields sit in reg1C, so the single flush below changes clock source, select and
  // polarity together.
  timer.reg1C.setBits4To6(modeFlag == 0 ? kInternalUpdateClock : 0, &status);
  timer.reg1C.setBits22To26(select, &status);
  timer.reg1C.setBit19(polarity, &status);
  flush(timer.reg1C, status);
  readBack(timer, status);
}

void programModeBits(tOutTimer& timer, uint32_t segmentEvents, uint32_t modeFlag, uint32_t flag11, uint32_t flag12,
                     uint32_t flag13, tStatus2& status) {
  if (failed(status)) return;
  timer.reg1C.setBit16(segmentEvents, &status);
  timer.reg1C.setBit17(modeFlag, &status);
  flush(timer.reg1C, status);
  timer.reg20.setBit19(flag11, &status);
  timer.reg20.setBit20(flag12, &status);
  timer.reg20.setBit21(flag13, &status);
  flush(timer.reg20, status);
  readBack(timer, status);
}

void loadSegmentCounter(tOutTimer& timer, uint32_t segments, tStatus2& status) {
  if (failed(status)) return;
  // The cleared bits are flushed first, then the count, then the strobe, so the strobe finds the
  // new count in place. 5 segments are written as 4. The caller must rule out 0, which would wrap
  // to 0xFFFFFFFF.
  timer.reg1C.setBit2(0, &status);
  timer.reg1C.setBit1(0, &status);
  flush(timer.reg1C, status);
  timer.reg14.set(segments - 1, &status);
  flush(timer.reg14, status);
  timer.strobeCommandBit21(1, &status);
  readBack(timer, status);
}

void loadCounts(tOutTimer& timer, uint32_t first, uint32_t later, tStatus2& status) {
  if (failed(status)) return;
  // Both counts must be at least 1 and are in their registers before bits 27 and 28 are set: first
  // 100 and later 50 are written as 99 and 49.
  timer.reg0C.set(first - 1, &status);
  flush(timer.reg0C, status);
  timer.reg10.set(later - 1, &status);
  flush(timer.reg10, status);
  timer.reg1C.setBits27To28(3, &status);
  flush(timer.reg1C, status);
  readBack(timer, status);
}

void programFIFOFields(tOutTimer& timer, uint32_t mode, uint32_t flag, uint32_t enable, tStatus2& status) {
  if (failed(status)) return;
  timer.reg1C.setBits14To15(mode, &status);
  timer.reg1C.setBit13(flag != 0 ? 1 : 0, &status);
  flush(timer.reg1C, status);
  timer.reg20.setBit29(enable != 0 ? 1 : 0, &status);
  flush(timer.reg20, status);
  readBack(timer, status);
}

void loadCountPair(tOutTimer& timer, uint32_t initial, uint32_t period, tStatus2& status) {
  if (failed(status)) return;
  // Bit 7 stays clear for the whole load. The strobe sits between the two counts, so it sees the
  // initial one in reg04 before the period is written. With initial 10 and period 20, 9 is written
  // and strobed, then 19 is written, and only then is bit 7 set again.
  timer.reg1C.setBit7(0, &status);
  flush(timer.reg1C, status);
  timer.reg04.set(initial - 1, &status);
  flush(timer.reg04, status);
  timer.strobeCommandBit25(1, &status);
  timer.reg08.set(period - 1, &status);
  flush(timer.reg08, status);
  timer.reg1C.setBit7(1, &status);
  flush(timer.reg1C, status);
  readBack(timer, status);
}

void loadUpdateCounter(tOutTimer& timer, tStatus2& status) {
  if (failed(status)) return;
  // The strobe is issued while bit 11 is clear. No count is written here; tUpdateCounterUnit
  // writes the lengths separately through loadCounts.
  timer.reg1C.setBit11(0, &status);
  flush(timer.reg1C, status);
  timer.strobeCommandBit23(1, &status);
  timer.reg1C.setBit11(1, &status);
  flush(timer.reg1C, status);
  readBack(timer, status);
}

void idleUpdateClock(tOutTimer& timer, tStatus2& status) {
  if (failed(status)) return;
  timer.reg1C.setBits22To26(kIdleUpdateClockSelect, &status);
  flush(timer.reg1C, status);
  readBack(timer, status);
}

void setTrigger1Enable(tOutTimer& timer, uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  timer.reg20.setBit17(value, &status);
  flush(timer.reg20, status);
  readBack(timer, status);
}

void pulseFIFO(tOutTimer& timer, tStatus2& status) {
  if (failed(status)) return;
  // Bit 18 is a pulse bit of the map: it drops from the soft copy once
  // written, so the second forced write sends the register with it clear.
  timer.reg20.setBit18(1, &status);
  forceFlush(timer.reg20, status);
  timer.reg20.setBit18(0, &status);
  forceFlush(timer.reg20, status);
  readBack(timer, status);
}

void armCounters(tOutTimerRecord& record, tStatus2& status) {
  if (failed(status)) return;
  if (record.timer == nullptr) {
    setStatus(status, kErrMissingObject, "outTimerSequences", __LINE__);
    return;
  }
  // The flags are gathered into one word so that the chosen counters are armed by the same write.
  // startFlag1 and startFlag3 without startFlag2 give 0x04400000. With no flag set, 0 is still
  // written and the poll still runs.
  uint32_t word = 0;
  if (record.startFlag3 != 0) word |= kArmIntervalCounter;
  if (record.startFlag1 != 0) word |= kArmSegmentCounter;
  if (record.startFlag2 != 0) word |= kArmUpdateCounter;
  record.timer->writeCommand(word, &status);
  record.timer->waitForStatusBit(kStatusArmed, 1, kErrHardwareTimeout, &status);
}

void waitWhileBusy(tOutTimer& timer, int32_t timeoutCode, tStatus2& status) {
  if (failed(status)) return;
  timer.waitForStatusBit(kStatusBusy, 0, timeoutCode, &status);
}

void latchPositions(tOutTimer& timer, uint32_t& update, uint32_t& segment, tStatus2& status) {
  if (failed(status)) return;
  // Bit 26 drops only after both reads, so the two positions belong to the same moment. On a
  // status that has already failed the outputs are not assigned, so callers must initialise them.
  timer.reg20.setBit26(1, &status);
  flush(timer.reg20, status);
  update = timer.status0C.read(&status);
  segment = timer.status14.read(&status);
  timer.reg20.setBit26(0, &status);
  flush(timer.reg20, status);
  readBack(timer, status);
}

uint32_t decodeFIFOState(tOutTimer& timer, tStatus2& status) {
  if (failed(status)) return 1;
  // The status is tested after each read as well, so a bit from a failed read never decides the
  // state. Bit 28 outranks the others: with 28 and 30 both set the answer is 1.
  if (timer.status00.readBit28(&status) != 0 || failed(status)) return 1;
  if (timer.status00.readBit30(&status) != 0) return failed(status) ? 1 : 3;
  if (timer.status00.readBit29(&status) != 0) return failed(status) ? 1 : 2;
  return failed(status) ? 1 : 0;
}

uint32_t statusBit(tOutTimer& timer, uint32_t which, uint32_t failedValue, tStatus2& status) {
  // Shifting a 32-bit word by more than 31 is undefined, so such an index gets failedValue, with
  // the status left unchanged. A word of 0x400 with index 10 gives 1.
  if (failed(status) || which > 31) return failedValue;
  uint32_t word = timer.status00.read(&status);
  if (failed(status)) return failedValue;
  return (word >> which) & 1u;
}

}  // namespace nOutTimerSequences
}  // namespace nVQTESSP100
