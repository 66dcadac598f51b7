// Replies and events of a USB board's digital objects, as arbitrary bytes.
// The first byte picks what receives them (bits 0 to 2) and, for a change
// read, how many samples it asks for (bits 3 to 5, plus 1); the rest is the
// frame the board sends, whose first two bytes are made to match the
// request so the transport hands it over.
//
//   0 port 0's read (u32)              1 a change read (u32 array of pairs)
//   2 the watchdog handler's event     3 change detection's event
//   4 change detection's loss query (u8)
//
// Every request of a call gets the same frame. A read answers a value only
// after a clean exchange and never more than its mask; a change read never
// takes more samples than asked, nor writes past its buffer, and takes them
// all when nothing failed; an event marks the watchdog or counts a change
// only when it is that object's event 1.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "braid/digital/tBraidQTM3ChangeDetectionPrimitive.h"
#include "braid/digital/tBraidSoftwareCachedImmedDigPrimitive.h"
#include "braid/digital/tBraidTesselImmedDigPrimitive.h"
#include "braid/digital/tBraidTesselPFIImmedDigPrimitive.h"
#include "braid/digital/tBraidWatchdogHardware.h"
#include "braid/digital/tBraidWatchdogInterruptHandler.h"
#include "braidBoard.h"
#include "braidtransport/transport.h"
#include "harness/clock.h"
#include "primitives/qtm3/dio/tQTM3WatchdogPrimitive.h"
#include "support/statusCodes.h"
#include "testkit/digitalFakes.h"

namespace {

using namespace nVQBXL100;
using namespace nVQTESSP100;

using tFuzzBoard = nFuzzBraid::tFrameBoard;

[[noreturn]] void broken() { __builtin_trap(); }

class tCountingAction final : public iSchedulerAction {
 public:
  void notify(uint32_t) override { ++notified; }
  uint32_t notified = 0;
};

// Whether the frame is the event `eventId` of (class, object).
bool isEventOf(const tFuzzBoard& board, uint16_t classId, uint16_t objectId, uint16_t eventId) {
  if (board.size < 16 || board.size > tTransportParameters{}.maxFrameBytes || board.frame[2] != 1) return false;
  auto be16 = [&](size_t at) { return static_cast<uint16_t>(board.frame[at] << 8 | board.frame[at + 1]); };
  return be16(6) == classId && be16(8) == objectId && be16(10) == eventId;
}

constexpr uint32_t kSampleBytes = 4;
constexpr uint32_t kMaxReplyPayload = 24;  // three pairs a reply

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  nPlatformHarness::tVirtualClockScope virtualClock;  // a reply that never matches ends at once
  const uint8_t kind = data[0] & 7;
  const uint32_t count = ((data[0] >> 3) & 7) + 1;
  tFuzzBoard board;
  board.frame = data + 1;
  board.size = size - 1;
  tStatus2 setup;
  tBraidTransport* transport = tBraidTransport::create(board, tTransportParameters{}, setup);
  iBTIDPool* pool = tBTIDPoolFactory::create(setup);
  if (transport == nullptr || pool == nullptr) {
    if (pool != nullptr) tBTIDPoolFactory::destroy(pool);
    if (transport != nullptr) tBraidTransport::destroy(transport);
    return 0;
  }
  const uint8_t ids[] = {1, 2};
  pool->initialize(ids, 2, kErrBraidNoTransferId, setup);

  switch (kind) {
    case 0: {
      tBraidTesselImmedDigPrimitive port(transport, pool, setup);
      tStatus2 status;
      uint32_t value = 0xDEADBEEF;
      const uint32_t answer = port.readLines(0x0F0F, &value, status);
      if (answer != 0 && status.isFatal()) broken();
      if (answer == 0 && value != 0) broken();
      if ((value & ~0x0F0Fu) != 0) broken();
      break;
    }
    case 1: {
      tBraidSoftwareCachedImmedDigPrimitive port0, pfi;
      tBraidQTM3ChangeDetectionPrimitive changes(transport, transport, pool, kMaxReplyPayload, &port0, &pfi, setup);
      nTestFakes::tCachedLinesReader reader(port0, pfi);
      changes.setSampleReader(&reader, setup);
      tChangeDetectionSettings settings;
      settings.sampleSize = kSampleBytes;
      changes.setSettings(settings, setup);
      // Exactly the bytes asked for: a write past them is the sanitizer's.
      std::vector<uint8_t> buffer(size_t{kSampleBytes} * count);
      tStatus2 status;
      const uint32_t taken = changes.read(count, 0xFFFFFFFFu, buffer.data(), nullptr, nullptr, status);
      if (taken > count) broken();
      if (!status.isFatal() && taken != count) broken();
      break;
    }
    case 2: {
      tBraidTesselImmedDigPrimitive port0(transport, pool, setup);
      tBraidTesselPFIImmedDigPrimitive pfi(transport, pool, setup);
      tWatchdogTargetList ports;
      ports.push_back(&port0);
      ports.push_back(&pfi);
      tWatchdogLineCounts lines;
      lines.push_back(8);
      lines.push_back(16);
      tBraidWatchdogHardware hardware(transport, pool, 1, setup);
      tQTM3WatchdogPrimitive primitive(&hardware, setup);
      tBraidWatchdogInterruptHandler handler(transport, transport, pool, &primitive, &hardware, ports, lines, setup);
      handler.attach(setup);
      if (board.sink != nullptr) board.sink->onBoardFrame(board.frame, board.size);
      tStatus2 status;
      const bool expected = !setup.isFatal() && isEventOf(board, 1282, 0, 1);
      if ((handler.hasFired(status) != 0) != expected) broken();
      tStatus2 dropped;
      handler.detach(dropped);
      break;
    }
    case 3: {
      tBraidSoftwareCachedImmedDigPrimitive port0, pfi;
      tBraidQTM3ChangeDetectionPrimitive changes(transport, transport, pool, kMaxReplyPayload, &port0, &pfi, setup);
      tCountingAction action;
      changes.schedulerAction = &action;
      // Subscribed as start subscribes; its requests get the frame too.
      tStatus2 started;
      changes.start(started);
      const uint64_t before = changes.eventCount();
      if (board.sink != nullptr) board.sink->onBoardFrame(board.frame, board.size);
      const bool expected = changes.isSubscribed() && isEventOf(board, 1329, 0, 1);
      if (changes.eventCount() - before != (expected ? 1u : 0u)) broken();
      tStatus2 stopped;
      changes.stop(stopped);
      break;
    }
    default: {
      tBraidSoftwareCachedImmedDigPrimitive port0, pfi;
      tBraidQTM3ChangeDetectionPrimitive changes(transport, transport, pool, kMaxReplyPayload, &port0, &pfi, setup);
      const uint32_t lost = changes.checkAndClearLoss();
      if (lost > 1) broken();
      break;
    }
  }
  tBTIDPoolFactory::destroy(pool);
  tBraidTransport::destroy(transport);
  return 0;
}
