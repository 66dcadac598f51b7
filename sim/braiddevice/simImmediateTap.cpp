/*
 * Serves the tap's methods and builds the sample replies. Arm and commit store the scan and sample
 * sizes that serveRead needs to turn a request into a byte count. Each well-formed read is logged
 * whatever its outcome, and _next runs on across reads, so the sample stream has no gaps between
 * replies.
 */
#include "braiddevice/simImmediateTap.h"

#include <algorithm>

#include "harness/clock.h"

namespace nSim {

tSimImmediateTap::tSimImmediateTap(tSimBraidBoard& board, std::set<uint16_t> objects) : _board(board) {
  tSimClass& tap = board.addClass(kClass, "tAIImmediateTap").objects(std::move(objects));
  tap.method(kOpenMethod, [this](tSimCall&) {
    ++_opens;
    return 0;
  });
  tap.method(kArmMethod, [this](tSimCall& call) {
    uint32_t samples = call.in.u32();
    if (call.in.failed()) return kSimMalformedPayload;
    _samplesPerScan = samples;
    ++_arms;
    return 0;
  });
  tap.method(kCommitMethod, [this](tSimCall& call) {
    uint32_t bytes = call.in.u32();
    if (call.in.failed()) return kSimMalformedPayload;
    _bytesPerSample = bytes;
    ++_commits;
    return 0;
  });
  tap.method(kReadMethod, [this](tSimCall& call) { return serveRead(call); });
}

int32_t tSimImmediateTap::serveRead(tSimCall& call) {
  tSimTapRead r;
  r.objectId = call.objectId;
  r.wholeScans = call.in.u32();
  r.partial = call.in.u32();
  r.timeLeft = call.in.u32();
  r.most = call.in.u16();
  r.tail = call.in.u8();
  if (call.in.failed()) return kSimMalformedPayload;
  const size_t index = _reads.size();
  if (_readTakes != 0 && nPlatformHarness::tClock::isVirtual()) nPlatformHarness::tClock::advance(_readTakes);
  // The hook runs before the shape and the sample size are looked at, so what it changes applies
  // to this very read, which is not yet in _reads.
  if (_duringRead) _duringRead(index);
  // Worked in 64 bits so the product cannot wrap. With 4 samples per scan, 3 scans and 2 more want
  // 14; a most of 10 cuts that to 10.
  const uint64_t wanted = uint64_t{r.wholeScans} * _samplesPerScan + r.partial;
  r.asked = static_cast<uint32_t>(std::min<uint64_t>(wanted, r.most));
  tSimTapReply shape;
  if (!_shapes.empty()) {
    shape = _shapes.front();
    _shapes.pop_front();
  }
  if (_bytesPerSample == 0) {
    _reads.push_back(r);
    return kSimTapNotReady;
  }
  if (shape.kind == tSimTapReply::tKind::kTimedOut) {
    _reads.push_back(r);
    return kSimTapWaitTimedOut;
  }
  uint32_t samples = r.asked;
  // A short reply stops at zero samples, while a long one may exceed the most asked for.
  if (shape.kind == tSimTapReply::tKind::kShort) samples -= std::min(shape.by, samples);
  if (shape.kind == tSimTapReply::tKind::kLong) samples += shape.by;
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t{samples} * _bytesPerSample + shape.by);
  for (uint32_t i = 0; i < samples; ++i) {
    const uint64_t value = _source(_next++);
    // High byte first: value 258 in 2 bytes goes out as 1, 2. Bytes past the eighth are zero,
    // since shifting a 64-bit value that far is undefined.
    for (uint32_t b = _bytesPerSample; b-- > 0;) bytes.push_back(b < 8 ? static_cast<uint8_t>(value >> (8 * b)) : 0);
  }
  if (shape.kind == tSimTapReply::tKind::kPartOfASample)
    for (uint32_t i = 0; i < shape.by; ++i) bytes.push_back(0xEE);
  r.sent = samples;
  _reads.push_back(r);
  call.out.u16(0);
  call.out.byteBlock(bytes);
  return 0;
}

}  // namespace nSim
