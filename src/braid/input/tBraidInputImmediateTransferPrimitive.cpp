/*
 * Reads samples from the board by repeated remote requests until the wanted whole scans have come,
 * the deadline passes, an abort is seen or a call fails. The primitive checks sizes and buffer,
 * then hands the loop to its strategy; each pass takes a transfer id, sends one or more requests
 * and has takeSamples validate each reply and write it straight into the caller's buffer. Both
 * share one reserver, which the primitive owns, and the abort flag, which other threads set.
 * Commit must precede arm and read, since it renews the reserver after an abort. A failed read
 * restarts the reader before returning 0.
 */
#include "braid/input/tBraidInputImmediateTransferPrimitive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "braid/client/braidCall.h"
#include "braid/client/braidReply.h"
#include "support/status.h"
#include "support/tStatusDescriptionWithGUID.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

constexpr int32_t kMilliseconds = 3;

// Travels through the transport as a void pointer: request fills in the limits and the
// destination, readSamples fills in taken. Starting at 0 makes a reply that could not be read
// count as no samples.
struct tReadOutputs {
  uint32_t asked;
  uint32_t bytesPerSample;
  uint8_t* destination;
  uint32_t taken = 0;
};

// The callback that callRemote runs on the reply. It gets past the transport's part of the reply,
// then leaves the remaining checks and the copy to takeSamples.
void readSamples(tRequestContext& context, void* outputs, tStatus2& status) {
  auto& o = *static_cast<tReadOutputs*>(outputs);
  tBraidDataReader reply = takeReply(context, status);
  if (failed(status)) return;
  o.taken = tBraidInputReadStrategy::takeSamples(reply.cursor(), reply.end(), o.asked, o.bytesPerSample,
                                                 o.destination, status);
}

// Goes through memcpy because samples in a reply, or in the caller's buffer, need not be aligned
// for tWord. The 2-byte sample 12 34 is written as 34 12.
template <class tWord>
void swapWords(const uint8_t* from, uint8_t* to, size_t samples, tWord (*swap)(tWord)) {
  for (size_t i = 0; i < samples; ++i) {
    tWord word;
    std::memcpy(&word, from + i * sizeof(tWord), sizeof(tWord));
    word = swap(word);
    std::memcpy(to + i * sizeof(tWord), &word, sizeof(tWord));
  }
}

uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }
uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t swap64(uint64_t v) { return __builtin_bswap64(v); }

}  // namespace

// --- The read strategy -------------------------------------------------------------

void tBraidInputReadStrategy::reverseSamples(const uint8_t* from, uint8_t* to, size_t samples,
                                             uint32_t bytesPerSample) {
  // The reversal does not ask for the host's byte order: the result is in native order on a
  // little-endian host. The word sizes 2, 4 and 8 use a byte swap, other sizes the loop at the
  // end.
  switch (bytesPerSample) {
    case 1:
      // The test keeps memcpy from being called with a null pointer when there are no samples,
      // which is undefined even for a length of 0.
      if (samples != 0) std::memcpy(to, from, samples);
      return;
    case 2:
      return swapWords<uint16_t>(from, to, samples, &swap16);
    case 4:
      return swapWords<uint32_t>(from, to, samples, &swap32);
    case 8:
      return swapWords<uint64_t>(from, to, samples, &swap64);
    default:
      // Mirrors the bytes within each sample, so a 3-byte sample 01 02 03 becomes 03 02 01. Source
      // and destination must not overlap here, since bytes are written before the whole sample has
      // been read.
      for (size_t i = 0; i < samples; ++i) {
        const uint8_t* sample = from + i * bytesPerSample;
        uint8_t* out = to + i * bytesPerSample;
        for (uint32_t b = 0; b < bytesPerSample; ++b) out[b] = sample[bytesPerSample - 1 - b];
      }
  }
}

uint32_t tBraidInputReadStrategy::takeSamples(const uint8_t* reply, const uint8_t* replyEnd, uint32_t asked,
                                              uint32_t bytesPerSample, uint8_t* destination, tStatus2& status) {
  if (failed(status)) return 0;
  tBraidDataReader reader(reply, replyEnd);
  // The board's own status is read into a separate object, because status reports whether the
  // block could be parsed. Merging then lets an error on the device end the call before any sample
  // is touched.
  tStatus2 board;
  reader.readStatusBlock(board, status);
  mergeStatus(status, board);
  if (failed(status)) return 0;
  reader.readU16(status);  // the device's; not used
  if (failed(status)) return 0;
  const uint8_t* block = reader.cursor();
  const size_t remaining = reader.remaining();
  // Two bytes are needed before the length can be looked at.
  if (remaining < 2) {
    setStatus(status, kErrBraidBufferOverflow, kSource, __LINE__);
    return 0;
  }
  // The length is big-endian and counts its own two bytes: 00 0A means 10 bytes, of which 8 are
  // data, or four 2-byte samples.
  const size_t length = static_cast<size_t>(block[0]) << 8 | block[1];
  // The block ends the reply: bytes after it are no part of this method's.
  if (length < 2 || length != remaining) {
    setStatus(status, kErrBraidBufferOverflow, kSource, __LINE__);
    return 0;
  }
  const size_t bytes = length - 2;
  // The reply says how much came; it must be whole samples and no more than
  // was asked for, or it would be counted as data it is not, or land past
  // the room the caller has.
  if (bytesPerSample == 0 || bytes % bytesPerSample != 0 || bytes / bytesPerSample > asked) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return 0;
  }
  const size_t samples = bytes / bytesPerSample;
  reverseSamples(block + 2, destination, samples, bytesPerSample);
  return static_cast<uint32_t>(samples);
}

// The caller passes its own line, so the status shows which of the two timeout paths was taken.
// The description adds the device's GUID.
void tBraidInputReadStrategy::raiseTimedOut(tStatus2& status, uint32_t line) {
  tDeviceGUIDStatusDescription description(_device);
  status.setCode(kErrRemoteReadTimedOut, kModuleComponent, kSource, line, &description);
}

// Returns 0 on any failure, so the caller's running position advances only over samples that were
// accepted.
uint32_t tBraidInputReadStrategy::request(uint8_t btid, uint32_t wholeScans, uint32_t partial, uint32_t timeLeft,
                                          uint32_t most, uint32_t asked, uint32_t bytesPerSample,
                                          uint8_t* destination, tStatus2& status) {
  if (failed(status)) return 0;
  // The cast to 16 bits loses nothing for this primitive: samplesPerReply is at most (65535 - 2) /
  // 1 = 65533.
  tBraidArguments<uint32_t, uint32_t, uint32_t, uint16_t, uint8_t> arguments(
      wholeScans, partial, timeLeft, static_cast<uint16_t>(most), uint8_t{kReadTail});
  // Lives in this stack frame, so the reply must have been handled by the time callRemote returns;
  // taken is read right after it.
  tReadOutputs outputs{asked, bytesPerSample, destination};
  callRemote(tRemoteObjectProxy{btid, _objectId, _messages}, arguments.request(kClassId, kReadMethod),
             tReplyReader{&readSamples, &outputs}, status);
  return failed(status) ? 0 : outputs.taken;
}

uint32_t tBraidInputReadStrategy::read(uint8_t* buffer, uint32_t scans, uint32_t samplesPerScan,
                                       uint32_t bytesPerSample, uint32_t mostPerReply, uint32_t timeout,
                                       const std::atomic<uint32_t>* abortFlag, tStatus2& status) {
  if (failed(status)) return 0;
  // A running timer marks a read in progress. Every exit after the start therefore has to stop it,
  // through end() or at the bottom, or the next read would be refused as already running.
  if (_deadline.isRunning()) {
    setStatus(status, kErrAlreadyRunning, kSource, __LINE__);
    return 0;
  }
  const uint32_t p = samplesPerScan;
  // 64 bits: scans x P of two u32 does not fit 32.
  const uint64_t total = uint64_t{scans} * p;
  uint64_t done = 0;
  const bool limited = timeout != kNoLimit;
  auto aborted = [&] { return abortFlag != nullptr && abortFlag->load() != 0; };
  // Counts whole scans only: 10 samples at 4 per scan give 2. The division is sound because end is
  // called only inside the loop, where total is above 0 and so p is not 0.
  auto end = [&] {
    _deadline.stop(nullptr);
    return static_cast<uint32_t>(done / p);
  };
  _deadline.initializeAndStart(timeout);

  while (done < total) {
    // Checked before each pass, so a timeout of 0 fails on the first one with no request sent.
    // Without a limit only an abort or an error ends the loop early.
    if (limited && (failed(status) || _deadline.getElapsed(kMilliseconds, nullptr) >= timeout)) {
      if (!failed(status)) raiseTimedOut(status, __LINE__);
      return end();
    }
    if (aborted()) return end();
    {
      // Constructed anew on each pass; its block closes before the status is examined and the next
      // pass begins.
      tAutoAbortableBTIDReserver holder(_reserver, status);
      // Without a transfer id nothing can be asked for; with no deadline
      // such a read would never end, so it ends now with the pool's code.
      if (!holder.held()) return end();
      // An abort that came while the id was being taken found nothing to
      // end: see it here rather than wait on a request nobody wants.
      if (aborted()) return end();
      if (_messages == nullptr) {
        setStatus(status, kErrMissingObject, kSource, __LINE__);
        return end();
      }
      // Worked out again once the id is held, because taking it may have used up time. A deadline
      // that has passed in between gives 0 instead of wrapping around.
      uint32_t timeLeft = kNoLimit;
      if (limited) {
        const uint64_t elapsed = _deadline.getElapsed(kMilliseconds, nullptr);
        timeLeft = elapsed >= timeout ? 0 : static_cast<uint32_t>(timeout - elapsed);
      }
      // The samples still missing from the scan under way. With p = 8 and done = 3 it is 5; at a
      // scan boundary the formula yields p itself, which is turned into 0.
      uint32_t partial = p - static_cast<uint32_t>(done % p);
      if (partial == p) partial = 0;
      // The first request, and any whose scan remainder is below one reply, may run on into later
      // scans. With p = 8 and at most 3 per reply, the first request asks for 3; the remaining 5
      // are not below 3, so the other branch asks for 3 and then 2. At done = 8 the remainder is 0
      // and this branch is used again.
      if (done == 0 || partial < mostPerReply) {
        // Capped by what is still wanted, which keeps done from passing total and the samples
        // inside the buffer.
        const uint32_t asked = static_cast<uint32_t>(std::min<uint64_t>(total - done, mostPerReply));
        done += request(holder.btid(), static_cast<uint32_t>((total - done) / p), partial, timeLeft, mostPerReply,
                        asked, bytesPerSample, buffer + done * bytesPerSample, status);
      } else {
        // The rest of the scan under way, in pieces of at most M.
        while (partial != 0 && !failed(status)) {
          const uint32_t k = std::min(partial, mostPerReply);
          const uint32_t came = request(holder.btid(), 0, k, timeLeft, mostPerReply, k,
                                        bytesPerSample, buffer + done * bytesPerSample, status);
          done += came;
          partial -= came;
          // A short reply ends the pass; the next one asks again, under the
          // deadline.
          if (came < k) break;
        }
      }
    }
    if (failed(status)) {
      // The transport's own wait timeout is replaced by the read's timeout code, so callers see
      // the same error whichever side noticed the deadline first.
      if (status.getCode() == kErrRemoteTapWaitTimedOut) {
        status.clear();
        raiseTimedOut(status, __LINE__);
      }
      return end();
    }
  }
  // The loop ended normally, so done equals total and all the scans are there. With 0 scans, or 0
  // samples per scan, it is reached without a request.
  _deadline.stop(nullptr);
  return scans;
}

// --- The transfer ---------------------------------------------------------------------

tBraidInputImmediateTransferPrimitive::tBraidInputImmediateTransferPrimitive(
    iMessageDispatcher* messages, iBTIDPool* pool, uint16_t maxReplySize,
    const tBraidImmediateTransferConstruction& record, uint64_t, tStatus2& status)
    : _messages(messages), _maxReplySize(maxReplySize), _device(record.device) {
  if (failed(status)) return;
  iBTIDReserver* reserver = tBTIDReserverFactory::create(status);
  if (reserver == nullptr) {
    // A code the factory already gave is kept; out of memory is only reported when it gave none.
    if (!failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  reserver->attach(pool, status);
  if (failed(status)) {
    // Destroyed here because _reserver does not hold it yet, so the destructor would not find it.
    tBTIDReserverFactory::destroy(reserver);
    return;
  }
  _reserver = reserver;
  // Has to follow the assignment of _reserver, from which call takes its transfer id. If opening
  // fails no strategy is built, and read later refuses with kErrMissingObject.
  if (record.flags == 0) call(kOpenMethod, nullptr, status);
  if (failed(status)) return;
  holdNew(_strategy, new tBraidInputReadStrategy(_messages, _reserver, _objectId, _device), status, kSource, __LINE__);
}

tBraidInputImmediateTransferPrimitive::~tBraidInputImmediateTransferPrimitive() {
  // The strategy goes first, as it keeps a plain pointer to the reserver.
  _strategy.reset();
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

// A maximum reply of 64 bytes with 2-byte samples gives (64 - 2) / 2 = 31. The test for sizes
// below 2 prevents the unsigned subtraction from wrapping to a huge count.
uint32_t tBraidInputImmediateTransferPrimitive::samplesPerReply() const {
  const uint32_t bytesPerSample = _settings.bytesPerSample;
  if (bytesPerSample == 0 || _maxReplySize < 2) return 0;
  return (uint32_t{_maxReplySize} - 2) / bytesPerSample;
}

// The line comes from the caller, so the status points at the operation that was refused. A pass
// also guarantees that bytesPerSample is not 0.
bool tBraidInputImmediateTransferPrimitive::checkReplyRoom(tStatus2& status, uint32_t line) const {
  if (samplesPerReply() != 0) return true;
  setStatus(status, kErrValueTooLarge, kSource, line);
  return false;
}

// Takes a transfer id for this one call. When none is held it returns without a code of its own,
// leaving whatever the reserver put in the status. A null argument selects the form without a
// parameter.
void tBraidInputImmediateTransferPrimitive::call(uint8_t methodId, const uint32_t* argument, tStatus2& status) {
  if (failed(status)) return;
  tAutoBTIDReserver holder(_reserver, status);
  if (!holder.held()) return;
  if (_messages == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  const tRemoteObjectProxy proxy{holder.btid(), _objectId, _messages};
  if (argument != nullptr)
    callMethod(proxy, kClassId, methodId, status, *argument);
  else
    callMethod(proxy, kClassId, methodId, status);
}

void tBraidInputImmediateTransferPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  // Tested before the base commits, so a refused configuration changes nothing in the base or on
  // the device.
  if (!checkReplyRoom(status, __LINE__)) return;
  tBaseInputImmediateTransferPrimitive::commit(status);
  if (failed(status)) return;
  if (_reserver == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  // An abort of the last task must not refuse this one its transfer ids.
  _reserver->reset(status);
  const uint32_t bytesPerSample = _settings.bytesPerSample;
  call(kCommitMethod, &bytesPerSample, status);
}

void tBraidInputImmediateTransferPrimitive::arm(tStatus2& status) {
  if (failed(status)) return;
  const uint32_t samplesPerScan = _settings.samplesPerScan;
  call(kArmMethod, &samplesPerScan, status);
}

void tBraidInputImmediateTransferPrimitive::abort(tStatus2& status) {
  if (failed(status)) return;
  // The flag is set before the held id is ended, so a read woken by that finds it and reports an
  // abort, not just a broken transfer. An incoming failed status leaves both untouched.
  _abort.store(1);
  tAutoBTIDAborter end(_messages, _reserver, status);
}

void tBraidInputImmediateTransferPrimitive::onHardwareEvent(int32_t code) {
  // The code first: a read that sees the flag finds the code with it.
  _abortCode.store(code);
  _abort.store(1);
}

uint32_t tBraidInputImmediateTransferPrimitive::read(uint32_t count, uint32_t timeout, void* buffer,
                                                     size_t bufferBytes, iStreamScheduler* scheduler,
                                                     tStatus2& status) {
  if (failed(status)) return 0;
  const uint32_t samplesPerScan = _settings.samplesPerScan;
  const uint32_t bytesPerSample = _settings.bytesPerSample;
  // Refusals that need no recovery: nothing was asked of anyone yet.
  if (!checkReplyRoom(status, __LINE__)) return 0;
  if (!_strategy || _reader == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  // Widened to 64 bits because two 32-bit factors can exceed 32. For 1000 scans of 4 samples at 2
  // bytes, this is 4000 samples and 8000 bytes of buffer.
  const uint64_t samples = uint64_t{count} * samplesPerScan;
  // Dividing first rules out an overflow in the product on the next line. The divisor is not 0
  // because checkReplyRoom has passed. A null buffer is accepted only when no samples are wanted.
  if (samples > std::numeric_limits<size_t>::max() / bytesPerSample ||
      samples * bytesPerSample > bufferBytes || (buffer == nullptr && samples != 0))
    {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return 0;
  }

  // If this fails, the strategy returns 0 at once on the failed status and control goes on to the
  // recovery below.
  timedRead(count, scheduler, status);
  const uint32_t scans = _strategy->read(static_cast<uint8_t*>(buffer), count, samplesPerScan, bytesPerSample,
                                         samplesPerReply(), timeout, &_abort, status);
  _reader->checkStatus(status);
  // The tally grows by scans, whatever the number of samples in each, so sampleLimit is compared
  // in scans: with a limit of 100, reads of 60 and then 40 finish the task on the second.
  _samplesRead += scans;
  if (_settings.finite != 0 && _settings.sampleLimit <= _samplesRead) _finished = 1;
  // A code recorded by the hardware event replaces whatever error ending the transfer produced,
  // since it tells the cause. Without one, or with a code that is no failure, the read still fails
  // with kErrInputReadAborted unless another error is already there.
  if (_abort.load() != 0) {
    const int32_t code = _abortCode.load();
    if (code != 0) {
      status.clear();
      setStatus(status, code, kSource, __LINE__);
    }
    if (!failed(status)) setStatus(status, kErrInputReadAborted, kSource, __LINE__);
  }
  if (!failed(status)) return scans;
  // The device's acquisition is in an unknown state: start it over.
  tStatus2 dropped;
  // The FIFO is cleared between disarm and arm, so samples left from the failed read are not
  // handed to the next one. The steps use their own status, and the caller gets the error that
  // made the read fail.
  _reader->stop(dropped);
  _reader->disarm(dropped);
  if (iInputFIFOPrimitive* fifo = _reader->getFIFO()) fifo->clear(dropped);
  _reader->arm(dropped);
  return 0;
}

}  // namespace nVQTESSP100
