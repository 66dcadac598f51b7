/*
 * Ties an output run to the device FIFO's transfer enable and to the timing controller, and
 * reports the run's end to _target. commit hooks this object up as observer, arm enables the
 * transfer, and start optionally waits for the data before it claims its place at the controller.
 * The end comes either from stop or from a hardware event; both go through _completion, which arm
 * reopens. The words from setSettings must be in place before commit, because waitForData picks
 * the path in commit, start, disarm and uncommit.
 */
#include "braid/output/tBraidOutputBulkTransferPrimitive.h"

#include "support/status.h"
#include "support/statusCodes.h"

namespace nVQTESSP100 {

// The code from syncOpen is not kept. A null _dataMoved is what counts later: commit turns it into
// kErrOutOfMemory, but only when waitForData is set.
tBraidOutputBulkTransferPrimitive::tBraidOutputBulkTransferPrimitive() {
  int32_t code = 0;
  _dataMoved = syncOpen(tSyncParameters{1, 2, 12, 0}, &code);
}

tBraidOutputBulkTransferPrimitive::~tBraidOutputBulkTransferPrimitive() {
  if (_dataMoved != nullptr) syncClose(_dataMoved);
}

void tBraidOutputBulkTransferPrimitive::setSettings(const tBulkOutputTransferWords& words, tStatus2& status) {
  if (failed(status)) return;
  _words = words;
}

// A null controller and a controller without a FIFO give the same kErrMissingObject, so callers
// only need to test the returned pointer.
iOutputFIFOPrimitive* tBraidOutputBulkTransferPrimitive::fifo(tStatus2& status) {
  iOutputFIFOPrimitive* device = _controller == nullptr ? nullptr : _controller->getFIFO();
  if (device == nullptr) setStatus(status, kErrMissingObject, kSource, __LINE__);
  return device;
}

void tBraidOutputBulkTransferPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  nVQQTM3R100::iHardwareEventNotifier* notifier = _controller == nullptr ? nullptr : _controller->getEventNotifier();
  const bool waits = _words.waitForData != 0;
  if (notifier == nullptr || (waits && _target == nullptr)) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (waits && _dataMoved == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  if (waits) _target->setDataMovementCompleteObserver(this, status);
  notifier->attachObserver(this, status);
  if (failed(status)) {
    // uncommit returns at once on a failed status, so it gets a fresh one; the caller keeps the
    // error that made commit fail.
    tStatus2 dropped;
    uncommit(dropped);
  }
}

void tBraidOutputBulkTransferPrimitive::arm(tStatus2& status) {
  if (failed(status)) return;
  _completion.reopen();
  // A report left from an earlier run must not let this run's start pass.
  if (_dataMoved != nullptr) _dataMoved->reset();
  if (iOutputFIFOPrimitive* device = fifo(status)) device->setTransferEnable(1, status);
}

void tBraidOutputBulkTransferPrimitive::start(tStatus2& status) {
  if (failed(status)) return;
  if (_words.waitForData != 0) {
    // A null _dataMoved counts as a timeout, so start then fails with kErrTimeout and never
    // reaches the controller.
    const bool timedOut = _dataMoved == nullptr || _dataMoved->wait(kDataWait) == kSyncWaitTimedOut;
    // Off on both paths: after a timeout nothing else would switch them off
    // (disarm does so only when start does not wait).
    if (iOutputFIFOPrimitive* device = fifo(status)) {
      tScratchStatus scratch(status);
      device->setTransferEnable(0, scratch);
    }
    if (timedOut) setStatus(status, kErrTimeout, kSource, __LINE__);
    if (failed(status)) return;
  }
  if (_controller == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _controller->claimFirst(this, status);
}

void tBraidOutputBulkTransferPrimitive::stop(tStatus2& status) {
  if (failed(status)) return;
  if (_controller != nullptr) {
    tScratchStatus scratch(status);
    _controller->releaseFirst(scratch);
  }
  tStatus2 report;
  // The warning needs stopWarning 0, a recorded code of 0 and no segment event seen; a null
  // controller counts as none seen. If complete returns false, stop tells the target nothing.
  const bool completed = _completion.complete(0, kSource, report, [&](bool completing, tStatus2& recorded) {
    if (completing && _words.stopWarning == 0 && recorded.getCode() == 0 &&
        (_controller == nullptr || _controller->getSegmentEventSeen() == 0))
      recorded.setCode(kWarnStoppedBeforeFinished, kModuleComponent, kSource, __LINE__);
  });
  if (completed) tBulkCompletion::tell(_target, report, status);
}

void tBraidOutputBulkTransferPrimitive::disarm(tStatus2& status) {
  if (failed(status) || _words.waitForData != 0) return;
  if (iOutputFIFOPrimitive* device = fifo(status)) device->setTransferEnable(0, status);
}

void tBraidOutputBulkTransferPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  // Done ahead of the notifier check, so the target lets go of this observer even when uncommit
  // ends in kErrMissingObject.
  if (_words.waitForData != 0 && _target != nullptr) {
    tScratchStatus scratch(status);
    _target->setDataMovementCompleteObserver(nullptr, scratch);
  }
  nVQQTM3R100::iHardwareEventNotifier* notifier = _controller == nullptr ? nullptr : _controller->getEventNotifier();
  if (notifier == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tScratchStatus scratch(status);
  notifier->detachObserver(scratch);
}

void tBraidOutputBulkTransferPrimitive::setEndpoint(uint32_t endpoint, tStatus2& status) {
  if (failed(status)) return;
  if (iOutputFIFOPrimitive* device = fifo(status)) device->setEndpoint(endpoint, status);
}

void tBraidOutputBulkTransferPrimitive::onHardwareEvent(int32_t code) {
  // With keepHardwareCode 0 a start timeout is reported as kErrBulkOutputUnderflow; with any other
  // value, and for every other code, the code goes on unchanged.
  if (code == kErrOutTimerStartTimeout && _words.keepHardwareCode == 0) code = kErrBulkOutputUnderflow;
  completeFromDevice(code);
}

void tBraidOutputBulkTransferPrimitive::onDataMovementComplete() {
  // Ends the wait in start. commit registers for this call only when waitForData is set.
  if (_dataMoved != nullptr) _dataMoved->signal();
}

void tBraidOutputBulkTransferPrimitive::completeFromDevice(int32_t code) {
  tStatus2 report;
  if (!_completion.complete(code, kSource, report)) return;
  // There is no caller to hand a status to here, so an error from telling the target is dropped,
  // whereas stop passes its own status.
  tStatus2 dropped;
  tBulkCompletion::tell(_target, report, dropped);
}

}  // namespace nVQTESSP100
