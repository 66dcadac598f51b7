/*
 * Delivers hardware-timed records to an input stream by driving a bus-level controller that it
 * owns. Settings are copied in by configure; commit then attaches the observers, start resets the
 * per-run state and read collects records until the count, the timeout or an abort ends it. Stop
 * and uncommit undo start and commit. Interrupt-side calls meet the reading thread only through
 * the atomic abort flag, the atomic event code and the wait event.
 */
#include "primitives/qtm3/input/tQTM3InputHWTSPControllerPrimitive.h"

#include "primitives/input/fixedPoint64x64.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "support/status.h"
#include "support/tEfficientTimer.h"

namespace nVQTESSP100 {

// Leaves the bus controller and both collaborators null, so operations that need them report a
// missing object.
tQTM3InputHWTSPControllerPrimitive::tQTM3InputHWTSPControllerPrimitive() = default;

tQTM3InputHWTSPControllerPrimitive::tQTM3InputHWTSPControllerPrimitive(
    tStatusPushMemoryManager* statusPush, uint32_t pushIndex, tStreamCircuitRegMap* circuit, tLintelDMAChannel* channel,
    uint32_t sglPageSize, uint32_t transferGranule, iInputTimerLineConfig* lineConfig,
    iInputTimingControllerPrimitive* timingController, iHWTSPErrorResolver* resolver, tDMAMemoryAllocator* dmaProvider,
    tStatus2& status)
    : _lineConfig(lineConfig), _timingController(timingController) {
  // A constructor cannot return an error, so each early exit leaves the bus controller null, and
  // later calls refuse on that.
  if (failed(status)) return;
  if (lineConfig == nullptr || timingController == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineMissingController);
    return;
  }
  // The bus controller's event wait would wait on a missing event: without
  // it the primitive is not built.
  int32_t code = 0;
  _waitEvent = syncOpen(tSyncParameters{1, 2, 12, 0}, &code);
  if (_waitEvent == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  holdNew(_busController,
          new tLintelInputHWTSPController(statusPush, pushIndex, resolver, channel, circuit, sglPageSize,
                                          transferGranule, _waitEvent, dmaProvider, status),
          status, kSource, __LINE__);
}

tQTM3InputHWTSPControllerPrimitive::~tQTM3InputHWTSPControllerPrimitive() {
  // The bus controller was given the wait event, so it has to be gone before the event is closed.
  _busController.reset();
  if (_waitEvent != nullptr) syncClose(_waitEvent);
}

// True means the caller must return, either for an earlier failure, which is kept, or for a
// missing part, which is reported here.
bool tQTM3InputHWTSPControllerPrimitive::unbuilt(tStatus2& status) const {
  if (failed(status)) return true;
  if (_busController.get() == nullptr || _lineConfig == nullptr || _timingController == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return true;
  }
  return false;
}

bool tQTM3InputHWTSPControllerPrimitive::busWaitMode(int32_t mode, uint32_t& busMode) {
  switch (mode) {
    case 0: busMode = nInputHWTSP::kWaitEvent; return true;
    case 1: busMode = nInputHWTSP::kWaitSpin; return true;
    case 2: busMode = nInputHWTSP::kWaitYield; return true;
    case 3: busMode = 3; return true;
    // A refused mode, negative ones included, leaves the output unwritten, so callers must test
    // the result before using it.
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// The supervisor's steps

void tQTM3InputHWTSPControllerPrimitive::configure(const tInputHWTSPSettingsData& settings, tStatus2& status) {
  if (failed(status)) return;
  // The settings accessor hands out a reference to this very member, so a caller may pass it back;
  // the copy is then skipped.
  if (&settings != &_settings) _settings = settings;
  if (unbuilt(status)) return;
  tInputHWTSPSettings& bus = _busController->settings();
  uint32_t mode = 0;
  // The copy mode chooses how a read waits for the pushed counter (0: on
  // the source-12 event), the compare mode how it waits for the entry.
  if (!busWaitMode(_settings.copyMode, mode)) {
    setStatus(status, kErrUnsupported, kSource, kLineCopyMode);
    return;
  }
  bus.counterWaitMode = mode;
  if (!busWaitMode(_settings.compareMode, mode)) {
    setStatus(status, kErrUnsupported, kSource, kLineCompareMode);
    return;
  }
  // A refused compare mode returns before this line, with the new counter wait mode already stored
  // and the fields below unchanged.
  bus.entryWaitMode = mode;
  bus.samplesPerEntry = _settings.samplesPerRecord;
  bus.sampleWidth = _settings.sampleBytes;
  bus.slotSize = _settings.slotBytes;
  // The bus controller checks the layout; a product beyond 32 bits is no
  // layout it can accept, and reads as unset.
  const uint64_t recordBytes = uint64_t{_settings.samplesPerRecord} * _settings.slotBytes;
  // Despite its name, this field takes the slot bytes of a whole record: 4 samples in 4-byte slots
  // give 16. The product is formed in 64 bits because 65536 times 65536 would wrap to 0 in 32 bits
  // and hide the overflow.
  bus.sampleBytes = recordBytes >= nInputHWTSP::kUnset ? nInputHWTSP::kUnset : static_cast<uint32_t>(recordBytes);
  bus.reportThreshold = _settings.lateLimit;
  bus.lateReporting = _settings.lateCheckEnable;
  bus.tolerate = _settings.lateAsWarning;
  bus.offsetCounterMode = _settings.waitForNew;
  bus.statusMask = 0xFF000000u;
}

void tQTM3InputHWTSPControllerPrimitive::unbindStream(tStatus2& status) {
  if (unbuilt(status)) return;
  _busController->unbind(status);
}

// ---------------------------------------------------------------------------
// Stream operations

void tQTM3InputHWTSPControllerPrimitive::reportOverwrite(tStatus2& status) {
  if (failed(status)) return;
  setStatus(status, kErrInputOverwrite, kSource, kLineOverwrite);
}

void tQTM3InputHWTSPControllerPrimitive::commit(tStatus2& status) {
  if (unbuilt(status)) return;
  // Only copy mode 0 waits on the event, and this observer is what signals it. A commit that fails
  // later leaves this in place; uncommit removes it, but only when called with a status that has
  // not failed.
  if (_settings.copyMode == 0) _timingController->setSource12Observer(this);
  _lineConfig->setRegister04Bit10(1, status);
  if (failed(status)) return;
  tInputHardwareEventNotifier* notifier = _timingController->getEventNotifier();
  if (notifier == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  notifier->attachObserver(this, status);
  // Drops a code left from an earlier run, which a later aborted read would otherwise report as
  // its own cause.
  _eventCode.store(0, std::memory_order_release);
  _busController->configure(status);
}

void tQTM3InputHWTSPControllerPrimitive::arm(tStatus2& status) {
  if (failed(status)) return;
  setStatus(status, kErrUnsupported, kSource, kLineArm);
}

void tQTM3InputHWTSPControllerPrimitive::start(tStatus2& status) {
  if (unbuilt(status)) return;
  _firstRead = 1;
  // A flag left over from an earlier abort would end the next read before its first record.
  _abort.store(0, std::memory_order_release);
  _busController->start(status);
  // The bus controller is started before the line fields are set, and stop works in the opposite
  // order. The first field is 2 when reads wait on the event and 1 for the other copy modes.
  _lineConfig->setRegister34Fields(_settings.copyMode != 0 ? 1 : 2, 1, 1, 1, status);
}

void tQTM3InputHWTSPControllerPrimitive::stop(tStatus2& status) {
  if (unbuilt(status)) return;
  _lineConfig->setRegister34Fields(0, 0, 0, 0, status);
  _busController->stop(status);
  // The target hears of the end only if both steps above succeeded.
  if (_streamDoneTarget != nullptr && !failed(status)) {
    tSoftwareActionForIsDoneEvent done;
    _streamDoneTarget->write(done, status);
  }
}

void tQTM3InputHWTSPControllerPrimitive::disarm(tStatus2& status) {
  if (failed(status)) return;
  setStatus(status, kErrUnsupported, kSource, kLineDisarm);
}

void tQTM3InputHWTSPControllerPrimitive::uncommit(tStatus2& status) {
  if (unbuilt(status)) return;
  // Each undo step runs even when one before it failed; the first error is
  // the caller's.
  {
    tScratchStatus scratch(status);
    _busController->restoreStreamCircuit(scratch);
  }
  {
    tScratchStatus scratch(status);
    tInputHardwareEventNotifier* notifier = _timingController->getEventNotifier();
    if (notifier != nullptr) notifier->detachObserver(scratch);
  }
  {
    tScratchStatus scratch(status);
    _lineConfig->setRegister04Bit10(0, scratch);
  }
  // Tests the same setting as commit did, so the copy mode must not change between the two, or the
  // source-12 observer would stay registered.
  if (_settings.copyMode == 0) _timingController->clearSource12Observer();
}

void tQTM3InputHWTSPControllerPrimitive::abort(tStatus2& status) {
  if (failed(status)) return;
  // The flag is set before the bus controller is told, so a read released from its wait already
  // finds it and reports an abort rather than a plain short read.
  _abort.store(1, std::memory_order_release);
  if (_busController.get() != nullptr) _busController->abort();
}

void tQTM3InputHWTSPControllerPrimitive::onEvent() {
  // Releases a read that is waiting for the pushed counter in event mode.
  if (_waitEvent != nullptr) _waitEvent->signal();
}

void tQTM3InputHWTSPControllerPrimitive::onHardwareEvent(int32_t code) {
  const bool missed = code == kErrInputFIFOOverflow || code == kErrInputTimerError;
  // The code is stored before the abort flag. With release and acquire ordering, a read that sees
  // the flag also sees the code that caused it.
  _eventCode.store(missed ? kErrHWTSPSampleMissed : code, std::memory_order_release);
  tStatus2 dropped;  // an event never fails; the abort's outcome is not kept
  abort(dropped);
}

void tQTM3InputHWTSPControllerPrimitive::onHardwareError(int32_t code) {
  // Unlike a hardware event, an error code is passed on unchanged.
  _eventCode.store(code, std::memory_order_release);
  tStatus2 dropped;
  abort(dropped);
}

uint32_t tQTM3InputHWTSPControllerPrimitive::read(uint32_t count, uint32_t timeout, void* buffer, size_t bufferBytes,
                                                  iStreamScheduler* scheduler, tStatus2& status) {
  // Asking for zero records succeeds at once, even on a primitive that was never built.
  if (failed(status) || count == 0) return 0;
  if (unbuilt(status)) return 0;
  const uint64_t record = recordBytes();
  if (buffer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  // The caller's buffer must hold every record asked for.
  if (record == 0 || record * count > bufferBytes) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return 0;
  }
  if (_firstRead != 0) {
    // The schedule starts from the time of the first read after start, not from start itself.
    _scheduleTime = tHOBSysInfo::getTime();
    _firstRead = 0;
  }

  auto* at = static_cast<uint8_t*>(buffer);
  uint64_t advanced = 0;
  bool timedOut = false;
  tEfficientTimer timer;
  const bool limited = timeout != kNoTimeout;
  // One timer covers the whole call. With a timeout of 100 ms, a first record that took 30 leaves
  // at most 70 for the second.
  if (limited) timer.initializeAndStart(timeout);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t remaining = kNoTimeout;
    if (limited) {
      remaining = timer.getRemaining();
      if (remaining == 0) {
        timedOut = true;
        break;
      }
    }
    if (failed(status) || aborted()) break;
    const uint32_t got = _busController->read(at + advanced, remaining, status);
    advanced += got * record;
    if (got == 0) {
      // Zero records can mean several things, so the timer is asked again here to tell an expired
      // wait from other causes.
      if (limited && timer.getRemaining() == 0) timedOut = true;
      break;
    }
  }

  const uint64_t n = advanced / record;
  if (n > 0xFFFFFFFFu) {
    setStatus(status, kErrCountTooLarge, kSource, __LINE__);
    return 0;
  }
  // An error already in the status is kept. Otherwise an abort takes precedence over a timeout,
  // and a negative event code over the general abort error; a plain cancel with event code 0
  // reports kErrInputReadAborted.
  if (n < count && !failed(status)) {
    if (aborted()) {
      const int32_t code = eventCode();
      if (code < 0) setStatus(status, code, kSource, kLineShortAfterEvent);
      else setStatus(status, kErrInputReadAborted, kSource, kLineShortAfterAbort);
    } else if (timedOut) {
      setStatus(status, kErrHWTSPWaitTimedOut, kSource, kLineShortTimedOut);
    } else {
      setStatus(status, kErrNotAllowed, kSource, kLineShort);
    }
  }
  if (!failed(status) && scheduler != nullptr && n > 0) {
    // The scheduler is told through its own status, which is merged afterwards. It gets the due
    // time as it stood before this read's records are counted.
    tStatus2 told;
    scheduler->setDueTime(_scheduleTime, told);
    if (!failed(told)) scheduler->setInterval(nFixedPoint64x64::toAbsTime(nFixedPoint64x64::fromTime(_settings.interval)), told);
    mergeStatus(status, told);
  }
  // The next due time comes from the previous one, the interval and the records read, never from
  // the clock, so a late read does not shift the schedule. This also runs after a short read.
  _scheduleTime = nFixedPoint64x64::scheduleTime(_scheduleTime, _settings.interval, n);
  // Records that arrived before an error are still counted, so a failed status can come with a
  // result above 0.
  return static_cast<uint32_t>(n);
}

}  // namespace nVQTESSP100
