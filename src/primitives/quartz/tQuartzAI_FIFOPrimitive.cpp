/*
 * Wraps board register writes around the QTM3 FIFO. Clear, enable and disable check that the
 * object is usable and has a board map, do the board's part first and then call the base method
 * with the same status. A clear may first run the reset and flush handshakes, which poll the board
 * through 0x1B and 0x1C. The two status-bit reads are refused without touching hardware.
 */
#include "primitives/quartz/tQuartzAI_FIFOPrimitive.h"

#include "hob/time.h"
#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

namespace nVQTESSP100 {

namespace {
// 0x1A strobes.
constexpr uint32_t kAcknowledge = 4;
// On and off are separate bits, 8 and 16 for the observer, 64 and 128 for the interrupt, so each
// write asks for a single action.
constexpr uint32_t kObserverOff = 8;
constexpr uint32_t kObserverOn = 16;
constexpr uint32_t kInterruptOff = 64;
constexpr uint32_t kInterruptOn = 128;
// 0x14: the board FIFO's clear, and its release.
constexpr uint32_t kBoardFIFOClear = 128;
// 0x1C steps of the two handshakes.
constexpr uint32_t kResetArm = 1;
constexpr uint32_t kResetStart = 2;
constexpr uint32_t kFlushArm = 16;
constexpr uint32_t kFlushStart = 32;
}  // namespace

tQuartzAI_FIFOPrimitive::tQuartzAI_FIFOPrimitive(tQuartz* board, tAI* ai, tBrdServices* boardServices,
                                                 tInTimerRecord* binding, iInputBlockTranslator* translator,
                                                 tQTM3InTimerInterruptDispatcher* dispatcher,
                                                 uint32_t keepHardwareState, tStatus2& status)
    : tQTM3InputFIFOPrimitive(binding, translator, dispatcher), _board(board), _keepHardwareState(keepHardwareState) {
  if (failed(status)) return;
  // Tested before keepHardwareState, so a missing map is reported even when nothing would be
  // written.
  if (board == nullptr || ai == nullptr || boardServices == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (keepHardwareState != 0) return;
  // Both fields are set before the one flush of 0x1A that follows them.
  ai->reg1A.setBits5to6(0, &status);
  ai->reg1A.setBit11(1, &status);
  ai->reg1A.flush(&status, false);
  boardServices->reg0E.setBit0(1, &status);
  boardServices->reg0E.flush(&status, false);
}

uint32_t tQuartzAI_FIFOPrimitive::readStatusBit14(tStatus2& status) {
  // An earlier failure is kept. The 0 returned looks like a clear bit, so a caller has to consult
  // the status.
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kLineStatusBit14);
  return 0;
}

uint32_t tQuartzAI_FIFOPrimitive::readStatusBit13(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kLineStatusBit13);
  return 0;
}

// Needs a non-null board, which clear() checks first. The two stages are polled separately, so the
// waits can add up to about 200 ms.
void tQuartzAI_FIFOPrimitive::resetBoardFIFO(tStatus2& status) {
  tQuartz& b = *_board;
  tStatus2* s = &status;
  // A failed read answers all ones, so each test below reads as "done"
  // or "armed": the status then ends the sequence.
  if (b.reg1B.readBit1(s) == 1 && b.reg1C.readBit3(s) == 0 && !failed(status)) {
    // With bit 2 reading 0, 1 and then 2 are written; with bit 2 already 1, just the 2.
    if (b.reg1C.readBit2(s) == 0) b.reg1C.write(kResetArm, s);
    b.reg1C.write(kResetStart, s);
    if (failed(status)) return;
    // The time limit runs from the first poll.
    tHardwarePollingTimer wait(kHandshakeLimitMilliseconds, kTimerMilliseconds, nullptr, 0);
    // A failed status also ends the wait, so a read error is not reported as a timeout; the test
    // after the loop picks it up.
    if (!wait.waitUntil([&] { return b.reg1C.readBit3(s) == 1 || failed(status); })) {
      setStatus(status, kErrHardwareTimeout, kSource, kLineResetTimeout);
      return;
    }
    if (failed(status)) return;
  }
  // The flush is considered whether or not the reset stage ran. Bit 7 already at 1 means there is
  // nothing to flush.
  if (b.reg1C.readBit7(s) == 1 || failed(status)) return;
  if (b.reg1C.readBit6(s) == 0) b.reg1C.write(kFlushArm, s);
  b.reg1C.write(kFlushStart, s);
  if (failed(status)) return;
  tHardwarePollingTimer wait(kHandshakeLimitMilliseconds, kTimerMilliseconds, nullptr, 0);
  if (!wait.waitUntil([&] { return b.reg1C.readBit7(s) == 1 || failed(status); })) {
    // A different code from the reset stage's timeout, so the caller can tell which handshake
    // stalled.
    setStatus(status, kErrBoardAIFIFOFlushTimeout, kSource, kLineFlushTimeout);
  }
}

uint32_t tQuartzAI_FIFOPrimitive::clear(tStatus2& status) {
  if (!usable(status)) return 0;
  if (_board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  if (_keepHardwareState == 0) resetBoardFIFO(status);
  // This strobe is also written when the hardware state is kept; keepHardwareState skips the
  // handshakes alone.
  _board->reg14.write(kBoardFIFOClear, &status);
  _board->reg14.write(0, &status);
  return tQTM3InputFIFOPrimitive::clear(status);
}

void tQuartzAI_FIFOPrimitive::enableInterrupt(tStatus2& status) {
  if (!usable(status)) return;
  if (_board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // With the observer flag set the strobes are 16 then 128, otherwise just 128.
  if (observerFlag() != 0) _board->writeReg1A(kObserverOn, &status);
  _board->writeReg1A(kInterruptOn, &status);
  tQTM3InputFIFOPrimitive::enableInterrupt(status);
}

void tQuartzAI_FIFOPrimitive::disableInterrupt(tStatus2& status) {
  if (!usable(status)) return;
  if (_board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _board->writeReg1A(kAcknowledge, &status);
  // The flag is read afresh here. If it changed since the enable, the 16 written then would have
  // no matching 8.
  if (observerFlag() != 0) _board->writeReg1A(kObserverOff, &status);
  _board->writeReg1A(kInterruptOff, &status);
  tQTM3InputFIFOPrimitive::disableInterrupt(status);
}

}  // namespace nVQTESSP100
