/*
 * Ties the end of an input bulk transfer to hardware events and passes the result to a target. The
 * settings choose the mode, commit hooks up the observers, arm reopens the completion for a run,
 * and complete or stop closes it. In source 9 mode a done event is also written to the stream, at
 * most once per arm. Uncommit undoes what commit registered.
 */
#include "braid/input/tBraidInputBulkTransferPrimitive.h"

#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "support/status.h"
#include "support/statusCodes.h"

namespace nVQTESSP100 {

void tBraidInputBulkTransferPrimitive::setSettings(uint32_t completionMode, uint32_t secondWord, tStatus2& status) {
  if (failed(status)) return;
  // Commit and uncommit both branch on this mode, so changing it between them would leave
  // registrations behind or remove ones never made.
  _mode = completionMode;
  _secondWord = secondWord;
}

void tBraidInputBulkTransferPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  tInputHardwareEventNotifier* notifier = _controller == nullptr ? nullptr : _controller->getEventNotifier();
  if (notifier == nullptr || (_mode == kCompleteOnSource9 && _stream == nullptr)) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (_mode == kCompleteOnSource9) {
    _controller->setSource9Observer(this);
    _stream->registerSource(kDoneSource, status);
  }
  notifier->attachObserver(this, status);
  if (failed(status)) {
    // Uncommit returns at once on a failed status, so the rollback needs a fresh one; the caller
    // keeps the original error.
    tStatus2 dropped;
    uncommit(dropped);
  }
}

void tBraidInputBulkTransferPrimitive::arm(tStatus2& status) {
  if (failed(status)) return;
  _completion.reopen([this] { _isDonePending = _mode == kCompleteOnSource9; });
}

void tBraidInputBulkTransferPrimitive::complete(int32_t code, bool stopping, tStatus2& status) {
  bool writeDone = false;
  tStatus2 report;
  const bool completed = _completion.complete(code, kSource, report, [&](bool completing, tStatus2& recorded) {
    // Taking and clearing the flag here keeps a second completion from writing another done event.
    writeDone = _isDonePending;
    _isDonePending = false;
    // For example, stop passes code 0; if source 9 has not fired, the target gets the warning,
    // while a nonzero recorded code stays.
    if (completing && stopping && _mode == kCompleteOnSource9 && recorded.getCode() == 0 &&
        (_controller == nullptr || _controller->hasSource9Fired() == 0))
      recorded.setCode(kWarnStoppedBeforeFinished, kModuleComponent, kSource, __LINE__);
  });
  if (writeDone && _stream != nullptr) {
    tSoftwareActionForIsDoneEvent done;
    tScratchStatus scratch(status);
    _stream->write(done, scratch);
  }
  if (completed) tBulkCompletion::tell(_target, report, status);
}

void tBraidInputBulkTransferPrimitive::stop(tStatus2& status) {
  if (failed(status)) return;
  complete(0, true, status);
}

void tBraidInputBulkTransferPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  // Done before the notifier lookup, so a missing notifier cannot leave source 9 hooked up.
  if (_mode == kCompleteOnSource9) {
    if (_controller != nullptr) _controller->clearSource9Observer();
    if (_stream != nullptr) {
      tScratchStatus scratch(status);
      _stream->unregisterSource(kDoneSource, scratch);
    }
  }
  tInputHardwareEventNotifier* notifier = _controller == nullptr ? nullptr : _controller->getEventNotifier();
  if (notifier == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tScratchStatus scratch(status);
  notifier->detachObserver(scratch);
}

void tBraidInputBulkTransferPrimitive::setEndpoint(uint32_t endpoint, tStatus2& status) {
  if (failed(status)) return;
  iInputFIFOPrimitive* fifo = _controller == nullptr ? nullptr : _controller->getFIFO();
  auto* device = objectCast<tBraidQTM3InputFIFOPrimitive>(static_cast<tObject*>(fifo));
  if (device == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  device->setEndpoint(endpoint);
}

}  // namespace nVQTESSP100
