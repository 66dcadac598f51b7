// The remote primitives of a USB board against a board that answers with
// the fuzzer's bytes: each primitive's own reply readers and event
// handlers, through the real transport, transfer-id pool and reservers.
//
//   byte 0     the primitive (mod 5, see kCases)
//   bytes 1-8  its parameters (what each case makes of them is beside it;
//              byte 8 bit 0 is every case's: the board's bus kind is 9
//              rather than plain USB)
//   then       the board's script, items of [head][length][length bytes]:
//              head & 3 = 0 a reply to the request being answered (the
//              bytes from the frame's byte 3 on: two reserved bytes, the
//              status block, the results), 1 an event on a subscription a
//              primitive registered (byte 0 picks it, byte 1 non-zero
//              replaces its event id, bytes 2-5 the value, the rest the
//              payload), 2 a frame sent as it is (bytes 0-1 the request's),
//              3 the request is left unanswered (its call ends on the
//              virtual clock).
//
// On every request the board delivers the script's events and frames up to
// the next reply or silence, which answers it; a script that has run out
// answers nothing. What is left of it once the primitive's steps are done
// is delivered as well.
//
// What must hold: nothing reads or writes outside a buffer, hangs or leaks;
// a call whose reply the transport handed over reports what that reply
// says (its board status, a read that leaves it, or bytes after its
// results) and, having succeeded, what it read is the reply's; a device's
// count of generated samples that failed leaves the last good count; an
// immediate read never counts more scans than it asked for, and one that
// succeeded holds every scan: the replies' samples in order, each sample's
// bytes reversed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/device/tBraidCalPWMPrimitive.h"
#include "braid/device/tBraidQTM3AnalogTriggerPrimitive.h"
#include "braid/device/tBraidQuartzAD7814TempSensorPrimitive.h"
#include "braid/input/tBraidInputImmediateTransferPrimitive.h"
#include "braid/input/tBraidPLLPostFlushStrategy.h"
#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "braid/output/tBraidQTM3OutputFIFOPrimitive.h"
#include "braid/output/tBraidQTM3OutputTimingControllerPrimitive.h"
#include "braid/output/tEduLAB_BraidQTM3OutputTimingControllerPrimitive.h"
#include "braidBoard.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "harness/clock.h"
#include "harness/faults.h"
#include "objects/tGUID.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "primitives/output/iOutputTimingEvents.h"
#include "qtm3runtime/pll.h"

using namespace nVQBXL100;
using namespace nVQTESSP100;

namespace {

// The harness's line that found the fault, then a crash the fuzzer keeps.
[[noreturn]] void broken(int line = __builtin_LINE()) {
  std::fprintf(stderr, "broken: line %d\n", line);
  __builtin_trap();
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Subscriptions on their way to the transport, kept so that the script's
// events can name one.
class tNamingEvents final : public iEventDispatcher {
 public:
  explicit tNamingEvents(iEventDispatcher& inner) : _inner(inner) {}
  void add(const tEventSubscription& s, tStatus2& status) override {
    const bool clean = !status.isFatal();
    _inner.add(s, status);
    if (clean && !status.isFatal() && s.contents() != nullptr) {
      seen.push_back(*s.contents());
      live.push_back(*s.contents());
    }
  }
  void remove(const tEventSubscription& s, tStatus2& status) override {
    _inner.remove(s, status);
    if (s.contents() == nullptr) return;
    for (auto it = live.begin(); it != live.end(); ++it) {
      if (*it == *s.contents()) {
        live.erase(it);
        break;
      }
    }
  }
  // Whether the transport has a subscription of this observer to the event.
  bool subscribed(const iEventObserver* observer, uint16_t classId, uint16_t objectId, uint16_t eventId) const {
    for (const auto& c : live)
      if (c.observer == observer && c.classId == classId && c.objectId == objectId && c.eventId == eventId) return true;
    return false;
  }
  // Every subscription added (the script's events pick from them), and those
  // not removed since.
  std::vector<tEventSubscription::tContents> seen;
  std::vector<tEventSubscription::tContents> live;

 private:
  iEventDispatcher& _inner;
};

class tScriptedBoard final : public nFuzzBraid::tBraidOnlyPeer {
 public:
  struct tItem {
    uint8_t kind;
    std::vector<uint8_t> bytes;
  };
  // A reply the transport was handed, and for which request.
  struct tAnswer {
    std::vector<uint8_t> frame;
    uint8_t method;
    bool delivered;
  };

  tScriptedBoard(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at + 2 <= size) {
      const uint8_t kind = data[at] & 3;
      const size_t length = data[at + 1];
      at += 2;
      const size_t take = length <= size - at ? length : size - at;
      items.push_back({kind, std::vector<uint8_t>(data + at, data + at + take)});
      at += take;
    }
  }

  void attachSink(iBoardPeerSink* s) override { _sink = s; }
  int32_t sendBraid(const uint8_t* bytes, size_t length) override {
    // The module frames every request with a whole header.
    if (length < kRequestHeaderBytes || _sink == nullptr) broken();
    ++requests;
    const bool wantsReply = bytes[2] != 0;
    while (_next < items.size()) {
      const tItem& item = items[_next++];
      switch (item.kind) {
        case 0: {
          if (!wantsReply) continue;  // an answer no request asked for is not the board's
          std::vector<uint8_t> frame{bytes[0], bytes[1], kFrameKindReply};
          frame.insert(frame.end(), item.bytes.begin(), item.bytes.end());
          answers.push_back({frame, bytes[3], frame.size() >= kReplyHeaderBytes &&
                                                  frame.size() <= tTransportParameters{}.maxFrameBytes});
          _sink->onBoardFrame(frame.data(), frame.size());
          return 0;
        }
        case 1: deliverEvent(item.bytes); break;
        case 2: {
          std::vector<uint8_t> frame = item.bytes;
          if (frame.size() >= 2) {
            frame[0] = bytes[0];
            frame[1] = bytes[1];
          }
          // A raw frame that is a reply is for the request being answered.
          if (frame.size() >= 3 && frame[2] == kFrameKindReply) {
            answers.push_back({frame, bytes[3], frame.size() >= kReplyHeaderBytes &&
                                                    frame.size() <= tTransportParameters{}.maxFrameBytes});
            _sink->onBoardFrame(frame.data(), frame.size());
            return 0;
          }
          _sink->onBoardFrame(frame.data(), frame.size());
          break;
        }
        default: return 0;  // this one is not answered
      }
    }
    return 0;
  }

  // What the script holds after the primitive's steps.
  void deliverRest() {
    while (_next < items.size()) {
      const tItem& item = items[_next++];
      if (item.kind == 1) deliverEvent(item.bytes);
      if (item.kind == 2 && _sink != nullptr) _sink->onBoardFrame(item.bytes.data(), item.bytes.size());
    }
  }

  tNamingEvents* events = nullptr;
  std::vector<tItem> items;
  std::vector<tAnswer> answers;
  uint32_t requests = 0;
  // The last event 9 whose payload held a value that reached this observer:
  // its two words.
  const iEventObserver* event9Observer = nullptr;
  bool event9 = false;
  uint64_t event9Value = 0;

 private:
  void deliverEvent(const std::vector<uint8_t>& item) {
    if (events == nullptr || events->seen.empty() || item.size() < 6 || _sink == nullptr) return;
    const tEventSubscription::tContents& s = events->seen[item[0] % events->seen.size()];
    const uint16_t eventId = item[1] != 0 ? item[1] : s.eventId;
    std::vector<uint8_t> frame{0, 0, kFrameKindEvent, 0, 0, 0};
    for (uint16_t v : {s.classId, s.objectId, eventId}) {
      frame.push_back(static_cast<uint8_t>(v >> 8));
      frame.push_back(static_cast<uint8_t>(v));
    }
    frame.insert(frame.end(), item.begin() + 2, item.end());
    if (frame.size() > tTransportParameters{}.maxFrameBytes) return;
    if (eventId == 9 && frame.size() >= kEventHeaderBytes + 8 &&
        events->subscribed(event9Observer, s.classId, s.objectId, eventId)) {
      event9 = true;
      event9Value = uint64_t{be32(frame.data() + kEventHeaderBytes + 4)} << 32 | be32(frame.data() + kEventHeaderBytes);
    }
    _sink->onBoardFrame(frame.data(), frame.size());
  }

  iBoardPeerSink* _sink = nullptr;
  size_t _next = 0;
};

// The board, the transport and pool over it, and the records a primitive
// of a USB board is built with.
struct tWorld {
  tScriptedBoard board;
  tBraidTransport* transport = nullptr;
  iBTIDPool* pool = nullptr;
  std::unique_ptr<tNamingEvents> events;
  nVQQTM3R100::tPLLPrimitive pll;
  tBusDescriptor bus{kBusKindUSB};
  tProductCapsRecord product{};
  tGUID guid{};
  const uint8_t* parameters;

  tWorld(const uint8_t* params, const uint8_t* script, size_t scriptSize)
      : board(script, scriptSize), parameters(params) {
    // The other bus kind of a USB board, whose event subscriptions carry a
    // flag (and take the controller's event 9).
    if ((params[7] & 1) != 0) bus.kind = 9;
    product.bus = &bus;
    tStatus2 status;
    transport = tBraidTransport::create(board, tTransportParameters{}, status);
    pool = tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3};
    if (pool != nullptr) pool->initialize(ids, 3, kErrBraidNoTransferId, status);
    if (transport == nullptr || pool == nullptr || failed(status)) broken();
    events = std::make_unique<tNamingEvents>(*transport);
    board.events = events.get();
  }
  ~tWorld() {
    tBTIDPoolFactory::destroy(pool);
    tBraidTransport::destroy(transport);
  }
  tWorld(const tWorld&) = delete;
  tWorld& operator=(const tWorld&) = delete;

  uint8_t p(size_t i) const { return parameters[i]; }

  // The last answer the board gave, when the transport took it as the reply
  // of a call that had its method.
  const tScriptedBoard::tAnswer* lastAnswer(size_t answersBefore, uint8_t method) const {
    if (board.answers.size() != answersBefore + 1) return nullptr;
    const tScriptedBoard::tAnswer& a = board.answers.back();
    return a.delivered && a.method == method ? &a : nullptr;
  }
};

// What the primitives hand their events to: it counts them and answers
// the first look as the case says.
class tCountingSink final : public iInputTimingEventSink,
                            public iInputTimingEventCounter,
                            public iOutputTimingEventSink,
                            public iSampleCountObserver {
 public:
  explicit tCountingSink(uint32_t answer) : _answer(answer) {}
  uint32_t onInterrupt() override {
    ++calls;
    return _answer;
  }
  void onEvent() override { ++calls; }
  void onCount(uint64_t* counter, uint32_t) override { ++*counter; }
  void onSampleCount(const uint64_t&, tStatus2*) override { ++calls; }
  uint32_t calls = 0;

 private:
  uint32_t _answer;
};

// A call of a status-only method reports what its reply says.
template <class tCall>
void statusOnly(tWorld& world, uint8_t method, tCall&& call) {
  const size_t before = world.board.answers.size();
  tStatus2 status;
  call(status);
  if (const tScriptedBoard::tAnswer* a = world.lastAnswer(before, method)) {
    const int32_t code = nFuzzBraid::replyCodeOf(a->frame.data(), a->frame.size(), [](auto&, auto&) {});
    if (code != status.getCode()) broken();
  }
}

// The temperature sensor's reading: a u16 after the status block.
void temperature(tWorld& world) {
  tBraidQuartzAD7814TempSensorPrimitive sensor(world.transport);
  tStatus2 status;
  sensor.attachReserver(world.pool, status);
  if (failed(status)) broken();
  for (int k = 0; k < 3; ++k) {
    const size_t before = world.board.answers.size();
    uint32_t value = 0xDEADBEEF;
    tStatus2 read;
    const uint32_t count = sensor.read(&value, 1, read);
    if (count != (failed(read) ? 0u : 1u)) broken();
    const tScriptedBoard::tAnswer* a = world.lastAnswer(before, tBraidQuartzAD7814TempSensorPrimitive::kReadMethod);
    if (a == nullptr) continue;
    uint16_t direct = 0;
    const int32_t code = nFuzzBraid::replyCodeOf(a->frame.data(), a->frame.size(),
                                                 [&](tBraidDataReader& r, tStatus2& s) { direct = r.readU16(s); });
    if (code != read.getCode()) broken();
    if (!failed(read) && value != direct) broken();
  }
}

// Parameters: 0-3 the PWM value, 4 the flag of the post-flush clear.
void statusOnlyCallers(tWorld& world) {
  tStatus2 status;
  tBraidCalPWMPrimitive pwm(world.transport, world.pool, status);
  if (failed(status)) broken();
  const uint32_t value = be32(world.parameters);
  statusOnly(world, tBraidCalPWMPrimitive::kMethodWrite, [&](tStatus2& s) { pwm.write(value, s); });
  tTesselDeviceContext context;
  context.product = &world.product;
  context.simulated = 1;  // the disable of a real board's bring-up is the next step's
  tBraidQTM3AnalogTriggerPrimitive trigger(world.transport, world.pool, &context, status);
  if (failed(status)) broken();
  statusOnly(world, tBraidQTM3AnalogTriggerPrimitive::kMethodArm, [&](tStatus2& s) { trigger.arm(s); });
  statusOnly(world, tBraidQTM3AnalogTriggerPrimitive::kMethodDisable, [&](tStatus2& s) { trigger.disarm(s); });
  tStatus2 program;
  trigger.program(program);
  tStatus2 cancel;
  trigger.cancel(cancel);
  tModulePtr<tBraidPLLPostFlushStrategy> flush = tBraidPLLPostFlushStrategy::create(world.transport, world.pool, status);
  if (!flush || failed(status)) broken();
  statusOnly(world, tBraidPLLPostFlushStrategy::kClearMethod, [&](tStatus2& s) { flush->postFlush(world.p(4), s); });
}

// Parameters: 0 samples per scan (1-4), 1 bytes per sample (1-8), 2 scans
// (0-7), 3 samples per reply at most (1-16), 4 the timeout in ms.
void immediateRead(tWorld& world) {
  tStatus2 status;
  iBTIDReserver* reserver = makeAttachedReserver(world.pool, "fuzz", status);
  if (reserver == nullptr || failed(status)) broken();
  {
    tModulePtr<tBraidInputReadStrategy> strategy(
        new tBraidInputReadStrategy(world.transport, reserver, 2, world.guid));
    if (!strategy) broken();
    const uint32_t p = world.p(0) % 4u + 1, b = world.p(1) % 8u + 1, scans = world.p(2) % 8u,
                   most = world.p(3) % 16u + 1;
    // Exactly the room the scans need: a sample past it is a finding.
    const size_t bytes = size_t{scans} * p * b;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes]);
    std::atomic<uint32_t> abortFlag{0};
    const size_t answersBefore = world.board.answers.size();
    tStatus2 read;
    const uint32_t whole = strategy->read(buffer.get(), scans, p, b, most, world.p(4), &abortFlag, read);
    if (whole > scans) broken();
    if (!failed(read)) {
      // Every reply was taken whole: the buffer holds their samples in
      // order, each sample's bytes reversed.
      if (whole != scans) broken();
      std::vector<uint8_t> samples;
      for (size_t k = answersBefore; k < world.board.answers.size(); ++k) {
        const tScriptedBoard::tAnswer& a = world.board.answers[k];
        if (!a.delivered || a.method != tBraidInputReadStrategy::kReadMethod) continue;
        tByteVector block;
        const int32_t code = nFuzzBraid::replyCodeOf(a.frame.data(), a.frame.size(), [&](auto& r, auto& st) {
          r.readU16(st);
          r.readByteBlock(block, st);
        });
        if (code < 0) broken();  // a read that succeeded took every reply
        for (size_t at = 0; at + b <= block.size(); at += b)
          for (uint32_t i = 0; i < b; ++i) samples.push_back(block.data()[at + b - 1 - i]);
      }
      if (samples.size() != bytes || (bytes != 0 && std::memcmp(samples.data(), buffer.get(), bytes) != 0)) broken();
    }
  }
  tBTIDReserverFactory::destroy(reserver);
}

// Parameters: 0 the count mode, 1 bit 0 the student device's FIFO, bit 1
// what the observers answer a first look (1 or 2), 2 the second count.
void inputTiming(tWorld& world) {
  tStatus2 status;
  std::unique_ptr<tBraidQTM3InputFIFOPrimitive> fifo;
  if ((world.p(1) & 1) != 0)
    fifo.reset(new tEduLAB_BraidQTM3InputFIFOPrimitive(world.transport, world.events.get(), world.pool, 0,
                                                       &world.product, status));
  else
    fifo.reset(new tBraidQTM3InputFIFOPrimitive(world.transport, world.events.get(), world.pool, 0, &world.product,
                                                status));
  tBraidQTM3InputTimingControllerPrimitive controller(world.transport, world.events.get(), world.pool, fifo.get(), 0,
                                                      &world.pll, status);
  if (failed(status)) broken();
  world.board.event9Observer = &controller;
  tInputTimingSettingsData settings;
  settings.countMode = world.p(0) % 4u;
  settings.secondCount = world.p(2);
  controller.setSettings(settings);
  tCountingSink sink((world.p(1) & 2) != 0 ? 2 : 1);
  controller.setSource9Observer(&sink);
  controller.setSource12Observer(&sink);
  controller.setSource12Counter(&sink, world.p(3));
  controller.setBlockSource13Observer(&sink);
  controller.setBlockSource13Counter(&sink);
  controller.setSource14Observer(&sink);
  controller.setBlockSource8Observer(&sink);
  fifo->setObserver(&sink);
  tInputFIFOSettingsData fifoSettings;
  fifo->setSettingsSource(&fifoSettings);
  auto step = [](auto&& f) {
    tStatus2 s;
    f(s);
  };
  step([&](tStatus2& s) { controller.bindDevice(&world.product, s); });
  step([&](tStatus2& s) { controller.commit(s); });
  step([&](tStatus2& s) { fifo->enableInterrupt(s); });
  step([&](tStatus2& s) { controller.arm(s); });
  step([&](tStatus2& s) { controller.start(s); });
  {
    // The stop's reply: two u8 after the status block; a count that ended
    // early is a warning on a clean reply.
    const size_t before = world.board.answers.size();
    tStatus2 stop;
    if (controller.stop(stop) != 0) broken();
    if (const tScriptedBoard::tAnswer* a =
            world.lastAnswer(before, tBraidQTM3InputTimingControllerPrimitive::kStopMethod)) {
      uint8_t first = 0;
      int32_t code = nFuzzBraid::replyCodeOf(a->frame.data(), a->frame.size(), [&](tBraidDataReader& r, tStatus2& s) {
        first = r.readU8(s);
        r.readU8(s);
      });
      if (settings.countMode == 2 && first != 0 && code == 0) code = kWarnStoppedBeforeFinished;
      if (code != stop.getCode()) broken();
    }
  }
  step([&](tStatus2& s) { controller.checkStatus(s); });
  step([&](tStatus2& s) { (void)controller.getPosition(s); });
  step([&](tStatus2& s) { fifo->flush(s); });
  world.board.deliverRest();
  step([&](tStatus2& s) { controller.disarm(s); });
  step([&](tStatus2& s) { controller.uncommit(s); });
  fifo->clearObserver();
  if (world.board.event9 && controller.event9Value() != world.board.event9Value) broken();
}

// Parameters: 0 bit 0 the student device's controller, bit 1 what the
// observers answer a first look (1 or 2), 1-2 the first segment's length,
// 3-4 the other segments', 5 the segment count.
void outputTiming(tWorld& world) {
  tStatus2 status;
  tBraidQTM3OutputFIFOPrimitive fifo(world.transport, world.events.get(), world.pool, 0, &world.product, status);
  std::unique_ptr<tBraidQTM3OutputTimingControllerPrimitive> controller;
  if ((world.p(0) & 1) != 0)
    controller.reset(new tEduLAB_BraidQTM3OutputTimingControllerPrimitive(
        &world.product, world.transport, world.events.get(), world.pool, &fifo, &world.guid, 0, &world.pll, status));
  else
    controller.reset(new tBraidQTM3OutputTimingControllerPrimitive(
        &world.product, world.transport, world.events.get(), world.pool, &fifo, &world.guid, 0, &world.pll, status));
  if (failed(status)) broken();
  tOutputTimingSettingsData settings;
  settings.firstSegmentLength = be16(world.parameters + 1);
  settings.segmentLength = be16(world.parameters + 3);
  settings.segmentCount = world.p(5);
  settings.updateInterval = 1000;
  auto step = [](auto&& f) {
    tStatus2 s;
    f(s);
  };
  tCountingSink sink((world.p(0) & 2) != 0 ? 2 : 1);
  step([&](tStatus2& s) { controller->setSettings(settings, s); });
  step([&](tStatus2& s) { controller->attachSegmentObserver(&sink, s); });
  step([&](tStatus2& s) { controller->attachTrigger2Observer(&sink, s); });
  step([&](tStatus2& s) { controller->setSampleCountObserver(&sink, s); });
  step([&](tStatus2& s) { fifo.attachEventObserver(&sink, s); });
  step([&](tStatus2& s) { controller->setProgrammingParams(tOutputProgrammingParams{5, 1, 33, 1, 0, 1, 34, 0}, s); });
  step([&](tStatus2& s) { controller->commit(s); });
  step([&](tStatus2& s) { controller->arm(s); });
  step([&](tStatus2& s) { controller->start(s); });
  for (int k = 0; k < 3; ++k) {
    tStatus2 s;
    tStatus2 quiet;
    const uint64_t before = controller->getGeneratedSampleCount(quiet);
    const uint64_t& count = controller->getGeneratedSampleCount(s);
    // A count from a failed request or from positions the shape cannot show
    // would pass for a real one.
    if (failed(s) && count != before) broken();
  }
  step([&](tStatus2& s) { (void)controller->getStatusBit21(s); });
  step([&](tStatus2& s) { fifo.startIfNotStarted(s); });
  step([&](tStatus2& s) { controller->stop(s); });
  world.board.deliverRest();
  step([&](tStatus2& s) { controller->disarm(s); });
  step([&](tStatus2& s) { controller->uncommit(s); });
  step([&](tStatus2& s) { fifo.detachEventObserver(s); });
  step([&](tStatus2& s) { controller->detachSegmentObserver(s); });
  step([&](tStatus2& s) { controller->detachTrigger2Observer(s); });
  controller.reset();
}

using tCase = void (*)(tWorld&);
constexpr tCase kCases[] = {&temperature, &statusOnlyCallers, &immediateRead, &inputTiming, &outputTiming};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 9;
  if (size < kHeader) return 0;
  nPlatformHarness::tVirtualClockScope virtualClock;  // an unanswered call ends at once
  {
    tWorld world(data + 1, data + kHeader, size - kHeader);
    kCases[data[0] % std::size(kCases)](world);
    world.board.deliverRest();
  }
  if (nPlatformHarness::tAllocationFaults::liveTotal() < 0) std::abort();
  return 0;
}
