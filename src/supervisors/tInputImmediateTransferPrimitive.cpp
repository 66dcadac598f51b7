/*
 * Reads input scans on demand by starting the timing controller where needed, emptying its FIFO
 * into the caller's buffer and waiting by event, polling or yielding. setReader supplies
 * controller and FIFO, and commit picks the waiter from the settings and, for event waits,
 * registers the sink. read loops over scans until the count, the time, an abort or an error ends
 * it. abort shares a flag and the event with a running read, so it can wake one that sleeps.
 */
#include "supervisors/tInputImmediateTransferPrimitive.h"

#include <cstring>

#include "hob/time.h"
#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

namespace nVQTESSL100 {

namespace {
using nVQTESSP100::iInputFIFOPrimitive;
using nVQTESSP100::iInputTimingControllerPrimitive;

constexpr tSyncParameters kEventParameters{1, 2, 12, 0};
constexpr int32_t kUnitMicroseconds = 2;
constexpr int32_t kUnitMilliseconds = 3;
}  // namespace

// Without its event only wait mode 0 is impossible; commit says so.
tInputImmediateTransferPrimitive::tInputImmediateTransferPrimitive() { _event = syncOpen(kEventParameters, nullptr); }

tInputImmediateTransferPrimitive::~tInputImmediateTransferPrimitive() {
  if (_event != nullptr) syncClose(_event);
}

void tInputImmediateTransferPrimitive::tSink::onEvent() {
  if (_owner._event != nullptr) _owner._event->signal();
}

void tInputImmediateTransferPrimitive::setReader(iInputTimingControllerPrimitive* reader) {
  tBaseInputImmediateTransferPrimitive::setReader(reader);
  // The FIFO belongs to the reader and is replaced along with it, so the two pointers always
  // match.
  _fifo = reader == nullptr ? nullptr : reader->getFIFO();
}

void tInputImmediateTransferPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  // Checked before the base attaches to the notifier: a refused commit is
  // never undone, so it must leave nothing attached.
  if (_settings.bytesPerSample != 2 && _settings.bytesPerSample != 4) {
    setStatus(status, kErrIndexOutOfRange, kSource, kLineBadSampleWidth);
    return;
  }
  tWaiter waiter = tWaiter::kNone;
  switch (_settings.waitMode) {
    case 0: waiter = tWaiter::kEvent; break;
    case 1: waiter = tWaiter::kPoll; break;
    case 2: waiter = tWaiter::kYield; break;
    default:
      setStatus(status, kErrIndexOutOfRange, kSource, kLineBadWaitMode);
      return;
  }
  if (waiter == tWaiter::kEvent && _event == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  tBaseInputImmediateTransferPrimitive::commit(status);
  if (failed(status)) return;
  // Stored only once the base has committed, so a refused commit changes neither the waiter nor
  // the observer.
  _waiter = waiter;
  if (waiter == tWaiter::kEvent) _reader->setBlockSource13Observer(&_sink);
}

void tInputImmediateTransferPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  tBaseInputImmediateTransferPrimitive::uncommit(status);
  if (_waiter == tWaiter::kEvent && _reader != nullptr) _reader->clearBlockSource13Observer();
  _waiter = tWaiter::kNone;
}

void tInputImmediateTransferPrimitive::abort(tStatus2&) {
  // The flag is stored before the signal. If prepareWait resets the event just afterwards, the
  // wake-up is lost but the read still finds the flag at its next mustStop.
  _abort.store(1, std::memory_order_release);
  if (_event != nullptr) _event->signal();
}

// Must run before the scan is started and before the FIFO is looked at: a reset after the start
// could wipe out the signal of the very sample being awaited.
void tInputImmediateTransferPrimitive::prepareWait() {
  if (_waiter != tWaiter::kEvent) return;
  _waited = 0;
  _event->reset();
}

void tInputImmediateTransferPrimitive::waitForSample(uint64_t remainingMilliseconds, tStatus2& status) {
  switch (_waiter) {
    case tWaiter::kYield:
      tThreadUtility::yield();
      break;
    case tWaiter::kEvent: {
      // One event wait is made per scan. Once it has returned, further looks at an empty FIFO poll
      // until the samples arrive or the time is up.
      if (_waited != 0) break;
      _waited = 1;
      // A remaining time too large for the 32-bit wait becomes an endless wait instead of being
      // cut to a short one.
      const uint32_t ms = remainingMilliseconds >= kSyncWaitForever ? kSyncWaitForever
                                                                     : static_cast<uint32_t>(remainingMilliseconds);
      if (_event->wait(ms) == kSyncWaitTimedOut) {
        // Remembered apart from the status, so read still runs its recovery if its own timer has
        // not quite expired.
        _eventTimedOut = true;
        setStatus(status, kErrInputReadTimedOut, kSource, kLineEventTimedOut);
      }
      break;
    }
    default:
      break;
  }
}

uint32_t tInputImmediateTransferPrimitive::read(uint32_t count, uint32_t timeout, void* buffer, size_t bufferBytes,
                                                iStreamScheduler* scheduler, tStatus2& status) {
  if (failed(status) || count == 0) return 0;
  timedRead(count, scheduler, status);
  if (failed(status)) return 0;
  if (_reader == nullptr || _fifo == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  const tInputImmediateTransferSettingsData& s = _settings;
  // Checked again here: the settings may have changed since the commit.
  if (s.bytesPerSample != 2 && s.bytesPerSample != 4) {
    setStatus(status, kErrIndexOutOfRange, kSource, kLineBadSampleWidth);
    return 0;
  }
  const uint64_t samples = s.samplesPerScan;
  const uint64_t width = s.bytesPerSample;
  const uint64_t scanBytes = samples * width;  // at most 2^34: no wrap in 64 bits
  // Dividing the buffer size avoids overflow in count times scanBytes. With 2 samples of 4 bytes a
  // scan is 8 bytes, so a 100-byte buffer holds 100 / 8 = 12 scans and a count of 13 is refused.
  // An empty scan skips the division and needs no buffer.
  if (scanBytes != 0 && (buffer == nullptr || static_cast<uint64_t>(count) > bufferBytes / scanBytes)) {
    setStatus(status, buffer == nullptr ? kErrMissingObject : kErrValueTooLarge, kSource, __LINE__);
    return 0;
  }

  const bool unlimited = timeout == kNoTimeout;
  tHardwarePollingTimer timer(unlimited ? 0 : timeout, kUnitMilliseconds, nullptr, 0);
  auto timeUp = [&] { return !unlimited && timer.hasExpired(); };
  auto mustStop = [&] { return failed(status) || timeUp() || aborted(); };
  auto remaining = [&]() -> uint64_t {
    if (unlimited) return kSyncWaitForever;
    tStatus2 dropped;  // an unreadable time counts as none left
    const uint64_t elapsed = timer.getElapsed(kUnitMilliseconds, &dropped);
    const uint64_t limit = tTimerUtility::convert(timer.getTimeout(), timer.getTimeoutUnit(), kUnitMilliseconds);
    // Guards the unsigned subtraction, which would wrap to a huge wait once the limit has passed.
    return elapsed >= limit ? 0 : limit - elapsed;
  };

  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t advanced = 0;
  _eventTimedOut = false;
  uint32_t scans = 0;
  while (scans < count && !mustStop()) {
    prepareWait();
    // Only an untimed read starts each scan itself; a timed one just collects what arrives in the
    // FIFO.
    if (s.timed == 0) {
      if (s.minPeriodEnable != 0) {
        // The timeout started with the previous scan must run out first, which keeps successive
        // starts at least minPeriod microseconds apart.
        while (!mustStop() && _reader->isTimeoutRunning(status)) {
          if (_waiter == tWaiter::kYield) tThreadUtility::yield();
        }
        if (mustStop()) break;
      }
      _reader->start(status);
      if (s.minPeriodEnable != 0) _reader->startTimeout(s.minPeriod, kUnitMicroseconds, status);
    }
    uint64_t got = 0;
    while (got < samples && !mustStop()) {
      if (_fifo->isEmpty(status) != 0) {
        if (!failed(status)) waitForSample(remaining(), status);
      } else if (width == 2) {
        const uint16_t v = _fifo->readSample16(status);
        if (!failed(status)) {
          // Copied bytewise because the caller's buffer need not be aligned for the sample type.
          std::memcpy(out + advanced, &v, sizeof v);
          advanced += width;
          ++got;
        }
      } else {
        const uint32_t v = _fifo->readSample32(status);
        if (!failed(status)) {
          std::memcpy(out + advanced, &v, sizeof v);
          advanced += width;
          ++got;
        }
      }
      // Runs on each pass, also when the FIFO was empty, so an error from the controller ends the
      // wait through mustStop.
      _reader->checkStatus(status);
    }
    if (got < samples) break;
    ++scans;
    // Counts scans, not single samples, and read does not reset it, so the finite limit spans
    // several calls.
    ++_samplesRead;
    if (s.finite != 0 && _samplesRead >= s.sampleLimit) {
      _finished = 1;
      break;
    }
  }

  // Rounds down to whole scans. With 8-byte scans, 22 bytes copied give 22 / 8 = 2; the last 6
  // bytes stay in the buffer but are not reported.
  const uint64_t whole = scanBytes == 0 ? 0 : advanced / scanBytes;
  if (whole > 0xFFFFFFFFu) setStatus(status, kErrCountTooLarge, kSource, kLineCountTooLarge);
  const uint32_t n = whole > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(whole);

  // An abort takes precedence over a timeout, and its own code, if not zero, replaces the general
  // one.
  if (aborted()) {
    const int32_t code = abortCode();
    if (code != 0) {
      setStatus(status, code, kSource, kLineAbortCode);
    } else {
      setStatus(status, kErrInputReadAborted, kSource, kLineAborted);
    }
  } else if ((timeUp() || _eventTimedOut) && n < count) {
    // The recovery runs even after a timed-out event wait, so the next read
    // finds the controller armed again; the first error stays the caller's.
    {
      tScratchStatus scratch(status);
      // The FIFO is cleared between disarm and arm, so leftovers of a broken scan cannot shift the
      // channels of the next read.
      _reader->stop(scratch);
      _reader->disarm(scratch);
      _fifo->clear(scratch);
      _reader->arm(scratch);
    }
    setStatus(status, kErrInputReadTimedOut, kSource, kLineTimedOut);
  }
  return n;
}

nVQTESSP100::tBaseInputImmediateTransferPrimitive* tInputImmediateTransferPrimitiveFactory::createPrimitive(
    tStatus2& status) {
  if (failed(status)) return nullptr;
  auto* made = new tInputImmediateTransferPrimitive;
  // A transfer without its event could not take wait mode 0 later: one that
  // cannot have it is not handed out.
  if (made != nullptr && !made->hasEvent()) {
    delete made;
    made = nullptr;
  }
  if (made == nullptr) setStatus(status, kErrOutOfMemory, "tInputImmediateTransferPrimitiveFactory", __LINE__);
  return made;
}

// Clears the caller's pointer as well, so a second call deletes null, which does nothing.
void tInputImmediateTransferPrimitiveFactory::destroyPrimitive(
    nVQTESSP100::tBaseInputImmediateTransferPrimitive*& primitive) {
  delete primitive;
  primitive = nullptr;
}

}  // namespace nVQTESSL100
