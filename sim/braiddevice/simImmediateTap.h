// The AI immediate tap of a simulated USB board (tAIImmediateTap, class
// 1299, object 2 by default): what the remote immediate read talks to.
// Method 8 opens it, 9 takes the samples per scan, 14 the bytes per sample,
// and 11 asks for samples: whole scans, samples to finish the scan under
// way, the time left, the most samples one reply may carry and a trailing
// u8. It answers with a u16 and a byte block of big-endian samples, drawn
// from a scripted source in order.
//
// A test shapes the replies one by one: exact (what was asked for, capped
// at the most per reply), short or long by some samples, a part of a
// sample too many, the device's own timeout (kErrRemoteTapWaitTimedOut);
// holdNextRead keeps the next reply back until the board releases it, so only
// an abort of the transfer ends the wait. Every request is decoded strictly and
// logged.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <vector>

#include "braiddevice/simBraidBoard.h"

namespace nSim {

// A read before the sample size was set: the tap cannot encode samples.
inline constexpr int32_t kSimTapNotReady = -225312;
// The device gave up waiting for samples within the time left.
inline constexpr int32_t kSimTapWaitTimedOut = -225202;

// One request of method 11 as the tap took it, and what it sent back.
struct tSimTapRead {
  uint16_t objectId = 0;
  uint32_t wholeScans = 0;
  uint32_t partial = 0;
  uint32_t timeLeft = 0;
  uint16_t most = 0;
  uint8_t tail = 0;
  uint32_t asked = 0;  // whole scans x samples per scan + partial, capped at most
  uint32_t sent = 0;   // whole samples in the reply
};

struct tSimTapReply {
  enum class tKind { kExact, kShort, kLong, kPartOfASample, kTimedOut };
  tKind kind = tKind::kExact;
  uint32_t by = 0;  // samples fewer or more; bytes of the part of a sample

  static tSimTapReply exact() { return {}; }
  static tSimTapReply shortBy(uint32_t samples) { return {tKind::kShort, samples}; }
  static tSimTapReply longBy(uint32_t samples) { return {tKind::kLong, samples}; }
  static tSimTapReply partOfASample(uint32_t bytes = 1) { return {tKind::kPartOfASample, bytes}; }
  static tSimTapReply timedOut() { return {tKind::kTimedOut, 0}; }
};

class tSimImmediateTap {
 public:
  static constexpr uint16_t kClass = 1299;
  enum : uint8_t { kOpenMethod = 8, kArmMethod = 9, kReadMethod = 11, kCommitMethod = 14 };

  // Registers class 1299 on the board, on the given objects. The board must
  // outlive it.
  explicit tSimImmediateTap(tSimBraidBoard& board, std::set<uint16_t> objects = {2});
  tSimImmediateTap(const tSimImmediateTap&) = delete;
  tSimImmediateTap& operator=(const tSimImmediateTap&) = delete;

  // Sample n of the tap's life (from 0) is source(n), its low bytes sent
  // most significant first. By default sample n is n.
  void setSource(std::function<uint64_t(uint64_t)> source) { _source = std::move(source); }
  // The shapes of the next replies, in order; exact after them.
  void shapeNext(const tSimTapReply& reply) { _shapes.push_back(reply); }
  // The next method 11 is served but its reply is held by the board.
  void holdNextRead() { _board.script(tSimScript::hold(kClass).onMethod(kReadMethod)); }
  // How far the virtual clock moves while each read is served (a device
  // that takes time to gather samples); nothing under a real clock.
  void setReadTakes(uint64_t nanoseconds) { _readTakes = nanoseconds; }
  // Called with the read's index (from 0) after each read was served and
  // before its reply goes: what happens on the device during a read.
  void setDuringRead(std::function<void(size_t)> hook) { _duringRead = std::move(hook); }

  // Read between calls (not while one is in flight).
  uint32_t opens() const { return _opens; }
  uint32_t arms() const { return _arms; }
  uint32_t commits() const { return _commits; }
  uint32_t samplesPerScan() const { return _samplesPerScan; }
  uint32_t bytesPerSample() const { return _bytesPerSample; }
  const std::vector<tSimTapRead>& reads() const { return _reads; }
  uint64_t samplesSent() const { return _next; }

 private:
  int32_t serveRead(tSimCall& call);

  tSimBraidBoard& _board;
  std::function<uint64_t(uint64_t)> _source = [](uint64_t n) { return n; };
  std::deque<tSimTapReply> _shapes;
  uint64_t _readTakes = 0;
  std::function<void(size_t)> _duringRead;
  uint32_t _opens = 0;
  uint32_t _arms = 0;
  uint32_t _commits = 0;
  uint32_t _samplesPerScan = 0;
  uint32_t _bytesPerSample = 0;
  std::vector<tSimTapRead> _reads;
  uint64_t _next = 0;
};

}  // namespace nSim
