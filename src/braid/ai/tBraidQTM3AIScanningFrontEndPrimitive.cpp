/*
 * Gathers the configuration words of a scan list, sends them in chunks and keeps them for a later
 * resend. commit starts the list and lets the inherited programScanList fill it through the write
 * methods, and flush then sends the words and stores the token the device answers. onControl4101
 * compares that token with the present one and records the result in _programmed; onControl4100
 * acts on it, so a loss is noticed only if 4101 ran first. Both steps rely on _words staying
 * unchanged after the flush.
 */
#include "braid/ai/tBraidQTM3AIScanningFrontEndPrimitive.h"

#include <algorithm>

#include "braid/ai/tBraidQTM3AINonScanningFrontEndPrimitive.h"
#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "primitives/ai/aiFrontEndDescriptor.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

tBraidQTM3AIScanningFrontEndPrimitive::tBraidQTM3AIScanningFrontEndPrimitive(const tAIFrontEndCaps* descriptor,
                                                                             iMessageDispatcher* transport,
                                                                             iBTIDPool* pool, uint32_t maxPayload,
                                                                             tStatus2& status)
    : tBaseQTM3AIScanningFrontEndPrimitive(descriptor, status), _transport(transport), _maxPayload(maxPayload) {
  if (failed(status)) return;
  // Below this a chunk holds no word, and a flush could never send them.
  if (maxPayload < kSmallestFrontEndPayload) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  _reserver = makeAttachedReserver(pool, kSource, status);
}

tBraidQTM3AIScanningFrontEndPrimitive::~tBraidQTM3AIScanningFrontEndPrimitive() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

// From the top, a, b and c take bits 14, 13 and 12, d bits 11 to 9, e bits 8 to 6, f bits 5 and 4,
// and g the low four; bit 15 stays 0. With a and c set, b clear, d = 3, e = 2, f = 1 and g = 5 the
// word is 0x5695. The masks keep an oversized value out of its neighbour's bits: d = 9 is packed
// as 1.
uint16_t tBraidQTM3AIScanningFrontEndPrimitive::packWord(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f,
                                                         uint16_t g) {
  return static_cast<uint16_t>((a ? 1u : 0u) << 14 | (b ? 1u : 0u) << 13 | (c ? 1u : 0u) << 12 | (d & 7u) << 9 |
                               (e & 7u) << 6 | (f & 3u) << 4 | (g & 0xFu));
}

void tBraidQTM3AIScanningFrontEndPrimitive::beginProgramming(tStatus2& status) {
  tAIScanningFrontEnd::startScanList(_reserver, _transport, status);
}

void tBraidQTM3AIScanningFrontEndPrimitive::writeSingleEntry(const tAISingleEntry& entry, tStatus2& status) {
  uint8_t bytes[tAIScanningFrontEnd::kEntryBytes];
  // Only the low byte of each field is sent, so a field of 300 would go out as 44.
  for (size_t i = 0; i < tAIScanningFrontEnd::kEntryBytes; ++i) bytes[i] = static_cast<uint8_t>(entry.f[i]);
  tAIScanningFrontEnd::writeEntry(_reserver, _transport, bytes, status);
}

void tBraidQTM3AIScanningFrontEndPrimitive::writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e,
                                                                 uint32_t f, uint16_t g, tStatus2& status) {
  if (failed(status)) return;
  _words.push_back(packWord(a, b, c, d, e, f, g));
}

void tBraidQTM3AIScanningFrontEndPrimitive::restartDelay(tStatus2& status) {
  restartProgramDelay(status);
  // onControl4100 waits only when this is true, so a delay that failed to start is never waited
  // on.
  _delayStarted = !failed(status);
}

void tBraidQTM3AIScanningFrontEndPrimitive::flush(tStatus2& status) {
  if (failed(status)) return;
  // Failed appends surface here, before the first chunk, so a list with a missing word is not
  // sent.
  if (_words.failed()) return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));
  const size_t capacity = frontEndChunkCapacity(_maxPayload);
  // A payload of 10 bytes holds 4 words, so 9 words go as 4, 4 and 1. The words are not removed
  // after sending, which is what allows the resend. With no words the loop is skipped and the
  // token is still asked for.
  for (size_t first = 0; first < _words.size() && !failed(status); first += capacity) {
    const size_t count = std::min(capacity, _words.size() - first);
    tAIScanningFrontEnd::writeWords(_reserver, _transport, _words.begin() + first, count, status);
  }
  tAIScanningFrontEnd::flushToken(_reserver, _transport, _token, status);
  restartDelay(status);
}

void tBraidQTM3AIScanningFrontEndPrimitive::commit(tStatus2& status) {
  if (failed(status) || listFailed(status)) return;
  // Cleared before anything is sent, so a commit that stops halfway does not count as programmed.
  _programmed = 0;
  // The empty test must come first, because the flag is read from the first channel; the other
  // channels' field9 is not looked at.
  if (!_channelList.empty() && nAIFrontEndDescriptor::word(_descriptor, nAIFrontEndDescriptor::kExtraFlagWord) != 0) {
    const uint32_t flag = _channelList[0].field9;
    // _lastExtraFlag starts as kNoExtraFlag, so a first flag of 0 is sent as well. The raw value
    // is compared, so a change from 1 to 2 sends 1 again.
    if (flag != _lastExtraFlag) {
      tAIScanningFrontEnd::setExtraFlag(_reserver, _transport, flag != 0 ? 1 : 0, status);
      // Kept only once the device has it, so a failed send is tried again.
      if (!failed(status)) _lastExtraFlag = flag;
      if (flag != 0) restartDelay(status);
    }
  }
  _words.clear();
  if (_words.failed() || !_words.reserve(_channelList.size())) {
    // No return is needed here: writeConfigFIFOEntry and flush do nothing under a failed status,
    // and the end of the method then uncommits.
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  }
  beginProgramming(status);
  programScanList(status);
  flush(status);
  if (!failed(status)) {
    _programmed = 1;
    _state.setState2();
    return;
  }
  tStatus2 dropped;  // the commit's error is the one the caller sees
  uncommit(dropped);
}

void tBraidQTM3AIScanningFrontEndPrimitive::onControl4100(tStatus2& status) {
  if (failed(status)) return;
  // The kept words are sent again without translating the channel list. flush also renews _token,
  // so the next 4101 step compares with the answer to this resend.
  if (_programmed == 0) {
    beginProgramming(status);
    flush(status);
    if (!failed(status)) _programmed = 1;
  }
  if (!failed(status) && _delayStarted) _postProgramDelayTimer.waitSpinning(&status);
}

void tBraidQTM3AIScanningFrontEndPrimitive::onControl4101(tStatus2& status) {
  if (failed(status)) return;
  uint32_t present = kNoToken;
  tAIScanningFrontEnd::presentToken(_reserver, _transport, present, status);
  // A mismatch is only recorded here; the resend is left to onControl4100. A kept token of 7 and
  // an answer of 9 give 0.
  _programmed = present == _token ? 1 : 0;
}

// Purely local: no request is sent. _lastExtraFlag survives, so a recommit with the same flag does
// not send it again.
void tBraidQTM3AIScanningFrontEndPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  _words.clear();
  _programmed = 0;
  _state.setState1();
}

}  // namespace nVQTESSP100
