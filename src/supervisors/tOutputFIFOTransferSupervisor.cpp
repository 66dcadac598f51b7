/*
 * Writes sample sets into an output FIFO in bounded pieces, and stages routing parameters for an
 * output timing controller. The supervisor gives its settings to the primitive, then makes that
 * primitive the timing linker's target, whose attach step supplies the FIFO that write needs. The
 * done flag raised by the last finite set and the cancel flag both outlive a call: start clears
 * the first, commit the second. Routing works apart from this, with field writes changing only an
 * array that readBack hands over whole.
 */
#include "supervisors/tOutputFIFOTransferSupervisor.h"

#include <algorithm>

#include "hob/time.h"
#include "supervisors/enableCodes.h"
#include "support/tPreciseTimer.h"

namespace nVQTESSL100 {

namespace {
using T = tSupervisorStateTracker;
constexpr const char* kSupervisorSource = "tOutputFIFOTransferSupervisor";

// Route id -> programming parameter (trigger 2, update clock, start
// trigger, trigger 1, each select then polarity).
constexpr uint32_t kParameterOfRoute[tOutputRoutable::kRouteCount] = {6, 7, 4, 5, 2, 3, 0, 1};
}  // namespace

void tOutputFIFOTransferPrimitive::setTransferFields(const tOutputFIFOTransferSettings& settings) {
  _bytesPerWrite = settings.bytesPerWrite;
  _bytesPerSet = settings.bytesPerSet;
  _finite = settings.finite;
  _totalSets = settings.totalSets;
}

uint32_t tOutputFIFOTransferPrimitive::write(uint32_t count, uint32_t timeout, const void* buffer,
                                             tStatus2& status) {
  // A zero count returns before the checks below, so it succeeds even without a FIFO or after the
  // last finite set.
  if (failed(status) || count == 0) return 0;
  // A null buffer is accepted for sets of zero bytes, since nothing is read from it.
  if (_fifo == nullptr || (buffer == nullptr && _bytesPerSet != 0)) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  if (_done != 0) {
    setStatus(status, kErrOutputGenerationDone, kSource, kDoneLine);
    return 0;
  }
  if (_bytesPerWrite == 0 && _bytesPerSet != 0) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return 0;
  }
  // One deadline covers the whole call, not each set.
  tPreciseTimer deadline;
  deadline.setTimeout(timeout, kTimerMilliseconds, &status);
  deadline.start(&status);
  if (failed(status)) return 0;
  // The deadline has passed once the elapsed time reaches the timeout or
  // cannot be read.
  auto stopNow = [&] { return failed(status) || cancelRequested() || deadline.hasExpired(); };

  const uint8_t* set = static_cast<const uint8_t*>(buffer);
  uint32_t written = 0;
  bool cut = false;
  // Asking here as well as before each piece lets a run of empty sets, which skip the inner loop,
  // be cancelled or timed out.
  while (written < count && !stopNow()) {
    uint32_t bytes = 0;
    while (bytes < _bytesPerSet) {
      // The break leaves only the inner loop, so cut carries the stop outward and keeps the
      // partial set uncounted.
      if (stopNow()) {
        cut = true;
        break;
      }
      if (_fifo->isState3(status)) {
        // Filled: give the stream's thread up briefly and look again.
        tThreadUtility::yield();
        continue;
      }
      // With 512 bytes per write and 1200 per set, full writes ask for 512, 512 and 176 bytes.
      const uint32_t asked = std::min(_bytesPerWrite, _bytesPerSet - bytes);
      // The FIFO may take less than asked; the offset advances by what it reports, capped so that
      // it cannot pass the end of the set.
      bytes += std::min(asked, _fifo->writeSamples(set + bytes, asked, status));
    }
    if (cut) break;
    set += _bytesPerSet;
    ++written;
    // The count runs on across calls and includes the set just written: with _totalSets at 3, the
    // third set raises _done. Returning here skips the timeout report even if more sets were asked
    // for.
    if (_finite != 0 && ++_finiteSets >= _totalSets) {
      _done = 1;
      return written;
    }
  }
  // An earlier error is kept, and a cancel takes precedence over a timeout.
  if (failed(status)) return written;
  if (cancelRequested()) {
    setStatus(status, kErrHWTSPWriteAborted, kSource, kCancelLine);
  } else if (written < count) {
    setStatus(status, kErrHWTSPWaitTimedOut, kSource, kTimeoutLine);
  }
  return written;
}

uint32_t tOutputFIFOTransferPrimitive::transfer(uint32_t, void*, tStatus2& status) {
  setStatus(status, kErrOutputStreamOperationUnsupported, kSource, kUnsupportedLine);
  return 0;
}

void tOutputFIFOTransferReserver::reserve(tStatus2& status) {
  if (failed(status)) return;
  if (_primitive != nullptr) {
    setStatus(status, kErrNotAllowed, kSupervisorSource, __LINE__);
    return;
  }
  _primitive = new tOutputFIFOTransferPrimitive;
  if (_primitive == nullptr) setStatus(status, kErrOutOfMemory, kSupervisorSource, __LINE__);
}

void tOutputFIFOTransferSupervisor::prepareEnableFlags(tStatus2& status) {
  // The linker is added once; a failed attempt leaves the flag false, so a later call tries again.
  if (!_linkerAdded && !failed(status)) {
    addLinker(_timing, status);
    _linkerAdded = !failed(status);
  }
  enableCodes(_tracker, T::kEnable1 | T::kEnable2 | T::kEnable4, status);
}

void tOutputFIFOTransferSupervisor::setEnableFlags(tStatus2&) { _timing.setRuntimeID(_settings.timingSupervisorID); }

void tOutputFIFOTransferSupervisor::applySettings(tOutputFIFOTransferPrimitive& primitive, tStatus2& status) {
  if (failed(status)) return;
  primitive.setTransferFields(_settings);
  _timing.setTarget(&primitive);
}

// The FIFO and the linker's target are cleared first, because the reserver's release deletes the
// primitive that the target points to.
void tOutputFIFOTransferSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  if (tOutputFIFOTransferPrimitive* primitive = getPrimitive()) primitive->setFIFO(nullptr);
  _timing.setTarget(nullptr);
  tFrame::releaseResource(status);
}

// The flag stays up until the primitive's commit, so writes begun after the cancel end too.
void tOutputFIFOTransferSupervisor::requestCancel(tStatus2& status) {
  if (failed(status)) return;
  if (tOutputFIFOTransferPrimitive* primitive = getPrimitive()) primitive->requestCancel();
}

iOutputStream* tOutputFIFOTransferSupervisor::getOutputStream(tStatus2& status) {
  return failed(status) ? nullptr : getPrimitive();
}

// Route 0 gives parameter 6 and route 6 gives 0; an unknown id gives kRouteCount, which writeField
// drops.
uint32_t tOutputRoutable::parameterOf(uint32_t route) {
  return route < kRouteCount ? kParameterOfRoute[route] : kRouteCount;
}

void tOutputRoutable::writeField(uint32_t route, uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  const uint32_t parameter = parameterOf(route);
  if (parameter < kRouteCount) _fields[parameter] = value;
}

void tOutputRoutable::writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end, tStatus2& status) {
  if (begin == nullptr || end == nullptr) return;
  for (const tRoutingFieldPair* pair = begin; pair < end; ++pair) writeField(pair->handle, pair->value, status);
}

// Fields never written go out as their initial 0, and the return value is 0 on success as well as
// failure.
uint32_t tOutputRoutable::readBack(tStatus2& status) {
  if (failed(status)) return 0;
  if (_controller == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  _controller->setProgrammingParams(_fields, status);
  return 0;
}

}  // namespace nVQTESSL100
