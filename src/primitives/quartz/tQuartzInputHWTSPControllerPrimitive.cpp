/*
 * Runs hardware-timed single-point input by pairing the board's strobe logic with the bus
 * controller's stream. Commit and uncommit set and clear the source-12 observer, while start and
 * stop switch 0x1F bit 0.
 */
#include "primitives/quartz/tQuartzInputHWTSPControllerPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

bool tQuartzInputHWTSPControllerPrimitive::hasBoard(tStatus2& status) {
  if (_board != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

void tQuartzInputHWTSPControllerPrimitive::commit(tStatus2& status) {
  if (unbuilt(status)) return;
  // Uncommit tests the same setting, so copyMode must not change in between or the observer stays
  // registered.
  if (_settings.copyMode == 0) _timingController->setSource12Observer(this);
  _busController->configure(status);
}

void tQuartzInputHWTSPControllerPrimitive::start(tStatus2& status) {
  if (unbuilt(status) || !hasBoard(status)) return;
  _board->reg20.write(0, &status);
  _board->reg21.write(0, &status);
  _board->reg22.write(0, &status);
  _board->reg23.write(0, &status);
  _board->reg1F.setBit0(1, &status);
  _board->reg1F.flush(&status, false);
  // A failed board write ends the start before the stream runs.
  if (failed(status)) return;
  _firstRead = 1;
  // Cleared before the stream starts, so an abort raised once it runs is not wiped out.
  _abort.store(0, std::memory_order_release);
  _busController->start(status);
  _lineConfig->setRegister34Fields(_settings.copyMode != 0 ? 1 : 2, 1, 0, 1, status);
}

void tQuartzInputHWTSPControllerPrimitive::stop(tStatus2& status) {
  if (unbuilt(status) || !hasBoard(status)) return;
  tQTM3InputHWTSPControllerPrimitive::stop(status);
  // The board leaves single-point running even when the stream's stop
  // failed: it must not go on strobing for a task that has ended.
  tScratchStatus run(status);
  _board->reg1F.setBit0(0, run);
  _board->reg1F.flush(run, false);
}

void tQuartzInputHWTSPControllerPrimitive::uncommit(tStatus2& status) {
  if (unbuilt(status)) return;
  {
    // The scratch status lets the restore be tried even after an earlier failure.
    tScratchStatus scratch(status);
    _busController->restoreStreamCircuit(scratch);
  }
  if (_settings.copyMode == 0) _timingController->clearSource12Observer();
}

}  // namespace nVQTESSP100
