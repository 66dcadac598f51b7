/*
 * Writes interleaved samples to a borrowed array of AO channels, either value by value or as one
 * request per sample. Both write methods first go through ready, which rejects missing objects
 * before any output happens. They then walk the buffer by the stride in _words[0] and, if the
 * words ask for it, call the bank object's update after each sample. The channel array and bank
 * object are not owned, so they must outlive their use here.
 */
#include "supervisors/tAOImmedTransferPrimitive.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tAOImmedTransferPrimitive";
}  // namespace

// The caller passes its own line, so the status tells which of the refused methods was called.
void tAOImmedTransferPrimitiveBase::refuse(tStatus2& status, uint32_t line) {
  setStatus(status, kErrUnsupported, kSource, line);
}

uint32_t tAOImmedTransferPrimitiveBase::read(uint32_t, uint32_t, void*, uint32_t, tStatus2& status) {
  setStatus(status, kErrAOTransferReadRefused, kSource, __LINE__);
  return 0;
}

void tAOImmedTransferPrimitiveBase::setSettings(const tAOTransferWords& words, tStatus2& status) {
  // After an earlier failure the old words stay in force.
  if (failed(status) || &words == &_words) return;
  for (uint32_t i = 0; i < kAOTransferWordCount; ++i) _words[i] = words[i];
}

void tAOImmedTransferPrimitiveBase::setChannelArray(tPointerArray* channels, tStatus2& status) {
  // A null array is accepted even on a failed status, so unlinking on an error path still drops
  // the borrowed pointer.
  if (failed(status) && channels != nullptr) return;
  _channels = channels;
}

bool tAOImmedTransferPrimitiveBase::ready(uint32_t sampleCount, const void* buffer, tStatus2& status) const {
  // Zero samples is a successful no-op, checked before the array so that it needs neither channels
  // nor a buffer.
  if (failed(status) || sampleCount == 0) return false;
  if (_channels == nullptr || (buffer == nullptr && _channels->count != 0)) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  // Checking all channels up front means a null one cannot surface halfway through a sample.
  for (uint32_t c = 0; c < _channels->count; ++c) {
    if (_channels->items[c] == nullptr) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
      return false;
    }
  }
  return _channels->count != 0;
}

uint32_t tAOImmedTransferPrimitive::write(uint32_t sampleCount, uint32_t, const void* buffer, uint32_t,
                                          tStatus2& status) {
  if (!ready(sampleCount, buffer, status)) return 0;
  nVQTESSP100::iAO_DACPrimitive* const* const channels = _channels->items;
  const uint32_t n = _channels->count;
  const size_t stride = _words[0];
  const uint8_t* value = static_cast<const uint8_t*>(buffer);
  // The answer is taken once and holds for the whole call.
  const bool bankUpdate = bankUpdateAsked();
  uint32_t written = 0;
  for (uint32_t k = 0; k < sampleCount; ++k) {
    for (uint32_t c = 0; c < n; ++c) {
      channels[c]->writeSample(value, status);
      // The sample in progress is not counted, though some channels may already have their new
      // value. With 3 channels, an error on channel 1 of sample 1 returns 1 after channel 0 was
      // written twice.
      if (failed(status)) return written;
      // The pointer runs on across samples. With stride 2 and 3 channels, sample 0 reads offsets
      // 0, 2 and 4, and sample 1 starts at 6.
      value += stride;
    }
    if (bankUpdate) {
      _bank->update(status);
      if (failed(status)) return written;
    }
    ++written;
  }
  return written;
}

uint32_t tPolyWriteAOImmedTransferPrimitive::write(uint32_t sampleCount, uint32_t, const void* buffer, uint32_t,
                                                   tStatus2& status) {
  if (!ready(sampleCount, buffer, status)) return 0;
  const uint32_t n = _channels->count;
  // Every channel must offer the remote interface before a request goes.
  for (uint32_t c = 0; c < n; ++c) {
    if (objectCast<iPolyWriteAO_DACPrimitive>(static_cast<tObject*>(_channels->items[c])) == nullptr) {
      setStatus(status, kErrWrongClass, kSource, __LINE__);
      return 0;
    }
  }
  tVector<uint32_t> values;
  tVector<uint16_t> ids;
  // Room for one value and one id per channel is obtained before anything is sent.
  if (!values.reserve(n) || !ids.reserve(n)) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return 0;
  }
  // n is at least 1 here because ready returns false for an empty array, so n - 1 cannot wrap.
  iPolyWriteAO_DACPrimitive* last = objectCast<iPolyWriteAO_DACPrimitive>(static_cast<tObject*>(_channels->items[n - 1]));
  const size_t stride = _words[0];
  const uint8_t* value = static_cast<const uint8_t*>(buffer);
  const bool bankUpdate = bankUpdateAsked();
  uint32_t written = 0;
  for (uint32_t k = 0; k < sampleCount && !failed(status); ++k) {
    for (uint32_t c = 0; c < n && !failed(status); ++c) {
      objectCast<iPolyWriteAO_DACPrimitive>(static_cast<tObject*>(_channels->items[c]))->collect(value, values, ids,
                                                                                                 status);
      value += stride;
    }
    // A value or id that did not fit would pair the others with the wrong
    // converters: nothing is sent.
    if (!failed(status) && (values.failed() || ids.failed() || values.size() != n || ids.size() != n)) {
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    }
    if (failed(status)) break;
    last->send(values, ids, status);
    if (failed(status)) break;
    if (bankUpdate) {
      // A failed update leaves the sample uncounted even though its request has gone out.
      _bank->update(status);
      if (failed(status)) break;
    }
    // The lists must be empty for the next sample. With 4 channels, leftovers would make the size
    // 8 on the second pass and fail the size check.
    values.clear();
    ids.clear();
    ++written;
  }
  return written;
}

}  // namespace nVQTESSL100
