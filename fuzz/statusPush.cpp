// What a bridge board writes into host memory on its own: the pushed
// interrupt block (eleven 16-bit words, one per QTM3 block), an output
// status-push slot (a status word and the trailer whose low byte moves with
// every push, as the endpoint's geometry lays the slots out), the Garnet AO
// pacing words, and the input's pushed word and sample ring. The first byte
// picks the reader (mod 4):
//
//   0 interrupt block: bytes 1-22 the pushed words, 23-24 which words have
//     a block dispatcher (bits 0-10), 25-28 which sources have callback A
//     bound, 29-32 which have callback B (one bit each, by source index
//     over all blocks, mod 32); the block is dispatched through the real
//     maps over simulated windows.
//   1 output slot: 1 slot count and 2 words per slot as the endpoint
//     reports them, 3 the slot, 4 the writer's report threshold (bits 0-2)
//     and tolerance (bit 3), 5 the wait's timeout in ms (mod 16), then word
//     pushes.
//   2 Garnet words: 1-2 mask, 3-4 expected, 5 the wait's timeout in ms
//     (mod 16), then word pushes: the data word into the watched word, the
//     trailer into handshake word A, their exclusive or into word B.
//   3 input ring, over the bridge model's bus (brought up once): 1-2 the
//     circuit's minimum ring bytes (little-endian, shifted left by bits 4-7
//     of byte 4), 3 samples per entry (1-4), 4 bits 0-1 sample width and
//     slot size (2 or 4 each), bit 2 one slot more of sample bytes than the
//     samples need, 5 counter wait and 6 entry wait (spin, yield, event;
//     mod 3), 7 bit 0 offset counter mode, bit 1 late reporting, bit 2
//     tolerate, bits 4-7 the report threshold, 8 the read's timeout in ms
//     (mod 16), then ring pushes: the pushed word, the entry's index (mod
//     the ring's entries), its sequence word, 16 bytes of samples (as many
//     as the entry holds). A read per push.
//
// A push is a tick byte and its body: the yields it waits for (bits 0-6;
// the board writes on the virtual clock, one yield one tick; bit 7: made
// before the next wait begins, a board ahead of its reader), then a word
// push's data word and trailer word, or a ring push's 25 bytes (words
// little-endian). An output slot waits once per push.
//
// What must hold: each set bit of a word whose block serves it calls its
// bound callbacks once, in the block's order, and writes its acknowledge
// (no other bit calls or writes anything); the slot's words lie inside the
// memory the geometry sized, and a geometry beyond the endpoint's room is
// refused; a wait that ends without an error saw the byte move and answers
// the status word pushed with it, one that timed out saw it stand still;
// the pacing words read as the board left them; a ring sized from the
// circuit's minimum holds it in a power of two of entries, and a read that
// took a set copied it from the entry it now stands at, which carries the
// counter it took.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "harness/clock.h"
#include "hob/time.h"
#include "primitives/garnet/ao/tGarnetStatusPushHelper.h"
#include "lintelBridgeModel.h"
#include "qtm3/bridge/tLintelInputHWTSPController.h"
#include "qtm3/bridge/tLintelOutputHWTSPController.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tCounter.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "regmaps/qtm3/tStreamCircuitRegMap.h"
#include "simRegisterWindow.h"
#include "support/status.h"
#include "support/tDMAMemory.h"

namespace {

using nPlatformHarness::tClock;

// The harness's line that found the fault, then a crash the fuzzer keeps.
[[noreturn]] void broken(int line = __builtin_LINE()) {
  std::fprintf(stderr, "broken: line %d\n", line);
  __builtin_trap();
}

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The input past its header, read as far as it goes (missing bytes are 0).
struct tInput {
  const uint8_t* data;
  size_t size;
  uint8_t at(size_t i) const { return i < size ? data[i] : 0; }
};

// ---------------------------------------------------------------------------
// The interrupt block

// One block's map over a simulated window of its own.
struct tBlock {
  std::unique_ptr<nSim::tSimRegisterWindow> window;
  std::unique_ptr<tMemoryMappedRegisterBus> bus;
  std::unique_ptr<tRegisterMap> map;
  tModulePtr<tQTM3BlockInterruptDispatcher> dispatcher;
  tQTM3InterruptSourceGroup* inTimer = nullptr;
};

template <class tMap>
tMap& open(tBlock& block, uint32_t readBack, tStatus2& status) {
  block.window = std::make_unique<nSim::tSimRegisterWindow>(tMap::kWindowSize);
  block.bus = std::make_unique<tMemoryMappedRegisterBus>(block.window->base(), block.window->size(), readBack, &status);
  auto* map = new tMap(block.bus.get(), &status);
  if (map == nullptr) broken();
  block.map.reset(map);
  return *map;
}

// The block's dispatcher over its map (or the map's output timer).
template <class tDispatcher, class tTarget>
tDispatcher* attach(tBlock& block, tTarget* target) {
  tStatus2 status;
  auto* dispatcher = new tDispatcher(target, status);
  if (dispatcher == nullptr || failed(status)) broken();
  block.dispatcher.reset(dispatcher);
  return dispatcher;
}

struct tCallRecord {
  const void* notifier;
  bool b;
  bool operator==(const tCallRecord&) const = default;
};

class tRecordingCallback final : public iQTM3InterruptCallback {
 public:
  tRecordingCallback(std::vector<tCallRecord>& log, const void* notifier, bool b) : _log(log), _record{notifier, b} {}
  void onInterrupt() override { _log.push_back(_record); }

 private:
  std::vector<tCallRecord>& _log;
  tCallRecord _record;
};

void interruptBlock(const tInput& in) {
  tStatus2 status;
  tBlock blocks[tQTM3InterruptDispatcher::kWordCount];
  blocks[0].inTimer = &attach<tQTM3AIInterruptDispatcher>(blocks[0], &open<tAI>(blocks[0], 0x04, status))->inTimer();
  attach<tQTM3OutTimerInterruptDispatcher>(blocks[1], &open<tAO>(blocks[1], 0x04, status).outTimer);
  for (uint32_t w = 2; w <= 5; ++w)
    attach<tQTM3CounterInterruptDispatcher>(blocks[w], &open<tCounter>(blocks[w], 0x00, status));
  blocks[6].inTimer = &attach<tQTM3DIInterruptDispatcher>(blocks[6], &open<tDI>(blocks[6], 0x04, status))->inTimer();
  attach<tQTM3OutTimerInterruptDispatcher>(blocks[7], &open<tDO>(blocks[7], 0x04, status).outTimer);
  attach<tQTM3GeneralInterruptDispatcher>(blocks[10], &open<tBrdServices>(blocks[10], 0x60, status));
  nSim::tSimRegisterWindow endpointWindow(tQtmEndpointRegMap::kWindowSize);
  tMemoryMappedRegisterBus endpointBus(endpointWindow.base(), endpointWindow.size(), 0, &status);
  tQtmEndpointRegMap endpoint(&endpointBus, &status);
  if (failed(status)) broken();
  tModulePtr<tQTM3InterruptDispatcher> top(new tQTM3InterruptDispatcher(&endpoint, status));
  if (!top || failed(status)) broken();

  const uint32_t present = (in.at(22) | in.at(23) << 8) & 0x7FFu;
  auto bits = [&](size_t at) {
    return uint32_t{in.at(at)} | uint32_t{in.at(at + 1)} << 8 | uint32_t{in.at(at + 2)} << 16 |
           uint32_t{in.at(at + 3)} << 24;
  };
  const uint32_t boundA = bits(24);
  const uint32_t boundB = bits(28);

  // Every source of every block, in the order its block dispatches them.
  struct tBound {
    uint32_t word;
    uint32_t bit;
    uint32_t acknowledge;
    tQTM3InterruptNotifier* notifier;
  };
  std::vector<tBound> sources;
  std::vector<tCallRecord> calls;
  std::vector<std::unique_ptr<tRecordingCallback>> callbacks;
  for (uint32_t w = 0; w < tQTM3InterruptDispatcher::kWordCount; ++w) {
    tBlock& block = blocks[w];
    if (!block.dispatcher) continue;
    if ((present >> w & 1) != 0) top->setBlockDispatcher(w, block.dispatcher.get(), status);
    for (tQTM3InterruptSourceGroup* group : {block.inTimer, &block.dispatcher->sources()}) {
      if (group == nullptr) continue;
      for (uint32_t k = 0; k < group->sourceCount(); ++k) {
        tQTM3InterruptNotifier& n = group->notifierAt(k);
        const uint32_t index = static_cast<uint32_t>(sources.size()) % 32;
        if ((boundA >> index & 1) != 0)
          n.setCallbackA(callbacks.emplace_back(std::make_unique<tRecordingCallback>(calls, &n, false)).get());
        if ((boundB >> index & 1) != 0)
          n.setCallbackB(callbacks.emplace_back(std::make_unique<tRecordingCallback>(calls, &n, true)).get());
        sources.push_back({w, group->sourceAt(k).bit(), group->sourceAt(k).strobes().acknowledgeValue, &n});
      }
    }
    block.window->clearLog();
  }
  if (failed(status)) broken();

  // The block the board pushed, where a pushed block lies: aligned memory.
  alignas(4) uint8_t pushed[tQTM3InterruptDispatcher::kBlockBytes] = {};
  for (size_t i = 0; i < sizeof pushed; ++i) pushed[i] = in.at(i);
  auto wordOf = [&](uint32_t w) { return uint32_t{pushed[2 * w]} | uint32_t{pushed[2 * w + 1]} << 8; };

  std::vector<tCallRecord> expected;
  std::vector<uint64_t> acknowledges[tQTM3InterruptDispatcher::kWordCount];
  for (const tBound& s : sources) {
    if ((present >> s.word & 1) == 0 || (wordOf(s.word) & s.bit) == 0) continue;
    if (s.notifier->callbackA() != nullptr) expected.push_back({s.notifier, false});
    if (s.notifier->callbackB() != nullptr) expected.push_back({s.notifier, true});
    if (s.acknowledge != 0) acknowledges[s.word].push_back(s.acknowledge);
  }
  const uint32_t answer = top->dispatch(pushed, status);
  if (failed(status)) broken();
  if (calls != expected) broken();
  // A block that got a non-zero word answers 1 even when none of its sources
  // was set.
  bool anyWord = false;
  for (uint32_t w = 0; w < tQTM3InterruptDispatcher::kWordCount; ++w)
    anyWord = anyWord || ((present >> w & 1) != 0 && blocks[w].dispatcher && wordOf(w) != 0);
  if (answer != (anyWord ? 1u : 0u)) broken();
  for (uint32_t w = 0; w < tQTM3InterruptDispatcher::kWordCount; ++w) {
    if (!blocks[w].window) continue;
    std::vector<uint64_t> written;
    for (const auto& a : blocks[w].window->writes()) {
      if (a.width != 4) broken();
      written.push_back(a.value);
    }
    if (written != acknowledges[w]) broken();
  }
  top.reset();
  for (tBlock& block : blocks) {
    block.dispatcher.reset();
    block.map.reset();
  }
}

// ---------------------------------------------------------------------------
// Status-push slots

// The endpoint's slot registers as the board reports them.
class tFuzzStatusPushHardware final : public iStatusPushHardware {
 public:
  tFuzzStatusPushHardware(uint32_t slots, uint32_t words) : _slots(slots), _words(words) {}
  void stopPushing(tStatus2&) override {}
  void startPushing(tStatus2&) override {}
  uint32_t getSlotCount(tStatus2&) override { return _slots; }
  uint32_t getWordsPerSlot(tStatus2&) override { return _words; }
  void stopSlot(uint32_t, tStatus2&) override {}
  void startSlot(uint32_t, tStatus2&) override {}
  uint32_t isSlotBusy(uint32_t, tStatus2&) override { return 0; }
  void programSlotWord(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, tStatus2&) override {}
  void setHostAddress(uint32_t, uint32_t, tStatus2&) override {}

 private:
  uint32_t _slots;
  uint32_t _words;
};

// The board's pushes, each after its number of ticks of the virtual clock:
// a push is a tick byte and `bodyBytes` that `make` writes where the board
// writes them.
class tPushingBoard {
 public:
  using tMake = std::function<void(const uint8_t* body)>;
  struct tPush {
    uint32_t ticks;
    bool ahead;
    const uint8_t* body;
  };
  tPushingBoard(const tInput& in, size_t from, size_t bodyBytes, tMake make) : _make(std::move(make)) {
    for (size_t at = from; at + 1 + bodyBytes <= in.size && pushes.size() < 64; at += 1 + bodyBytes)
      pushes.push_back({static_cast<uint32_t>(in.data[at] & 0x7F), (in.data[at] & 0x80) != 0, in.data + at + 1});
    tClock::setAdvanceObserver(&tPushingBoard::tick, this);
  }
  ~tPushingBoard() { tClock::setAdvanceObserver(nullptr, nullptr); }
  tPushingBoard(const tPushingBoard&) = delete;
  tPushingBoard& operator=(const tPushingBoard&) = delete;

  // The pushes a board ahead of its reader makes before a wait begins.
  void pushAhead() {
    while (next < pushes.size() && pushes[next].ahead) _make(pushes[next++].body);
  }
  // The next push the board makes (none once all are made).
  size_t next = 0;
  uint32_t waited = 0;
  std::vector<tPush> pushes;

 private:
  static void tick(void* context, uint64_t) {
    auto* board = static_cast<tPushingBoard*>(context);
    if (board->next >= board->pushes.size()) return;
    const tPush& push = board->pushes[board->next];
    if (board->waited++ < push.ticks) return;
    board->waited = 0;
    ++board->next;
    board->_make(push.body);
  }
  tMake _make;
};

void store(volatile uint32_t* at, uint32_t value) {
  if (at != nullptr) std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(at)).store(value, std::memory_order_release);
}

// A push of two words: the data word, then the word that says it came (and,
// for the Garnet words, their exclusive or into a third after them).
tPushingBoard::tMake wordPush(volatile uint32_t* data, volatile uint32_t* trailer, volatile uint32_t* third = nullptr) {
  return [=](const uint8_t* body) {
    store(data, le32(body));
    store(trailer, le32(body + 4));
    store(third, le32(body) ^ le32(body + 4));
  };
}
constexpr size_t kWordPushBytes = 8;

uint32_t load(const volatile uint32_t* at) {
  return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(at)).load(std::memory_order_acquire);
}

// The manager over the reported geometry; null when it was refused as it
// must be.
struct tSlots {
  tFuzzStatusPushHardware hardware;
  tModulePtr<tStatusPushMemoryManager> manager;
  tQTM3PageList memory;
  tSlots(uint32_t slots, uint32_t words) : hardware(slots, words) {
    tStatus2 status;
    manager.reset(new tStatusPushMemoryManager(0, &hardware, status));
    if (!manager) broken();
    const bool fits = slots <= nStatusPush::kMaxSlots &&
                      (slots == 0 || (words >= nStatusPush::kMinWordsPerSlot &&
                                      uint64_t{slots} * words <= nStatusPush::kMaxDescriptorWords));
    if (fits != !failed(status)) broken();
    if (failed(status)) {
      manager.reset();
      return;
    }
    if (manager->totalBytes() != 0) {
      memory.allocate(manager->totalBytes(), tStatusRef::of(status));
      manager->attachMemory(&memory, status);
      if (failed(status)) broken();
    }
  }
  // A word the manager names lies inside the memory it sized.
  void mustBeInside(const volatile uint32_t* word) {
    tStatus2 status;
    auto* base = static_cast<uint8_t*>(memory.getKernelPointer(tStatusRef::of(status)));
    const auto* at = reinterpret_cast<const volatile uint8_t*>(word);
    if (base == nullptr || at < base || at + 4 > base + manager->totalBytes()) broken();
  }
};

void outputSlot(const tInput& in) {
  tSlots slots(in.at(0), in.at(1));
  if (!slots.manager) return;
  const uint32_t slot = in.at(2);
  iSync* event = syncOpen(tSyncParameters{1, 2, 12, 0}, nullptr);
  if (event == nullptr) return;
  {
    tModulePtr<tLintelOutputHWTSPController> controller(
        new tLintelOutputHWTSPController(slots.manager.get(), slot, event));
    if (!controller) broken();
    controller->setWaitMode(nOutputHWTSP::kWaitYield);
    controller->setReportThreshold(in.at(3) & 7);
    controller->setTolerate(in.at(3) >> 3 & 1);
    controller->setTimeout(in.at(4) % 16u);
    tStatus2 status;
    controller->configure(status);
    if ((slot < slots.manager->slotCount()) != !failed(status)) broken();
    if (!failed(status)) {
      slots.mustBeInside(controller->dataWord());
      slots.mustBeInside(controller->trailerWord());
      if (controller->dataWord() == controller->trailerWord()) broken();
      controller->start(status);
      if (failed(status)) broken();
      tPushingBoard board(in, 5, kWordPushBytes, wordPush(controller->dataWord(), controller->trailerWord()));
      for (size_t k = 0; k < board.pushes.size(); ++k) {
        board.pushAhead();
        const uint8_t before = static_cast<uint8_t>(load(controller->trailerWord()));
        const uint8_t last = controller->lastSequenceByte();
        controller->noteSampleSetWritten();
        tStatus2 wait;
        const uint32_t word = controller->wait(wait);
        const uint8_t now = static_cast<uint8_t>(load(controller->trailerWord()));
        if (wait.getCode() == kErrHWTSPWaitTimedOut) {
          if (now != before || word != 0) broken();
          continue;
        }
        // Moved: the word pushed with the byte, and the byte remembered.
        if (now == before || word != load(controller->dataWord()) || controller->lastSequenceByte() != now) broken();
        const bool late = last != before && controller->writesSinceStart() > (in.at(3) & 7u);
        const int32_t code = !late ? 0 : (in.at(3) >> 3 & 1) != 0 ? kWarnHWTSPOverrun : kErrHWTSPOverrun;
        if (wait.getCode() != code) broken();
      }
      tStatus2 stop;
      controller->stop(stop);
    }
  }
  syncClose(event);
}

void garnetWords(const tInput& in) {
  // A simulated board's geometry, as the Garnet AO's slot sees it.
  tSlots slots(nStatusPush::kSimulatedSlots, nStatusPush::kSimulatedWordsPerSlot);
  if (!slots.manager) broken();
  tStatus2 status;
  constexpr uint32_t kSlot = 3;
  volatile uint32_t* watched = slots.manager->getFirstWordAddress(kSlot, status);
  volatile uint32_t* trailer = slots.manager->getTrailerWordAddress(kSlot, status);
  if (failed(status)) broken();
  nVQTESSP100::tGarnetStatusPushHelper helper(watched);
  const uint16_t mask = static_cast<uint16_t>(in.at(0) | in.at(1) << 8);
  helper.setMask(mask);
  helper.setExpected(static_cast<uint16_t>(in.at(2) | in.at(3) << 8));
  helper.beginHandshake(trailer, watched - 1);
  const uint8_t initialA = static_cast<uint8_t>(load(trailer));
  const uint8_t initialB = static_cast<uint8_t>(load(watched - 1));

  // The watched word first, then handshake word A (the trailer), then B.
  tPushingBoard board(in, 5, kWordPushBytes, wordPush(watched, trailer, watched - 1));
  tStatus2 handshake;
  helper.waitForBothChange(handshake);
  const bool moved = static_cast<uint8_t>(load(trailer)) != initialA &&
                     static_cast<uint8_t>(load(watched - 1)) != initialB;
  if (moved != !failed(handshake)) broken();
  if (failed(handshake) && handshake.getCode() != kErrHWTSPWaitTimedOut) broken();
  if (helper.current() != (static_cast<uint16_t>(load(watched)) & mask)) broken();

  tEfficientTimer timer;
  timer.initializeAndStart(in.at(4) % 16u);
  tStatus2 wait;
  const bool seen = helper.waitForMaskedValue(timer, wait);
  if (failed(wait)) broken();
  if (seen != (helper.current() == helper.expected())) broken();
  helper.flipExpected();
  if (helper.expected() != static_cast<uint16_t>(mask & ~static_cast<uint16_t>(in.at(2) | in.at(3) << 8))) broken();
}

// ---------------------------------------------------------------------------
// The input ring

// A bridge board over the bridge model, brought up once: its bus, its
// status-push memory, stream circuit 0 and DMA channel 2. The channel shows
// running and the circuit stopped whenever asked; what the stream circuit
// would write, the input's pushes write.
struct tBridgeBoard {
  static constexpr uint32_t kCircuitBase = 0x20000 + 0x4000;
  static constexpr uint32_t kChannel = 2;
  static constexpr uint32_t kChannelStatus = 0x2000 + kChannel * 0x100 + 0x60;
  static constexpr uint32_t kSlot = 1;

  nSim::tLintelBridgeModel model;
  tModulePtr<tLintelQTM3Bus> bus;
  tQTM3PageList pushMemory;
  tStatusPushMemoryManager* manager = nullptr;
  tStreamCircuitRegMap* circuit = nullptr;
  tLintelDMAChannel* channel = nullptr;

  tBridgeBoard() : model(nSim::tLintelBridgeModel::tOptions{}) {
    tStatus2 status;
    const tQTM3InstanceDescriptor* one[] = {&kQTM3InstanceDescriptor};
    bus.reset(new tLintelQTM3Bus(0, &model.device(), tQTM3DescriptorList{one, 1}, tGUID{{1, 2, 3, 4}}, status));
    if (!bus || failed(status)) broken();
    manager = bus->getStatusPushMemoryManager(status);
    circuit = bus->getStreamCircuit(0, status);
    channel = bus->getDMAChannel(kChannel, status);
    if (failed(status)) broken();
    pushMemory.allocate(manager->totalBytes(), tStatusRef::of(status));
    manager->attachMemory(&pushMemory, status);
    if (failed(status)) broken();
    model.window().setReadValue(kChannelStatus, 4, nInputHWTSP::kDMAChannelRunningBit);
    model.window().setReadValue(kCircuitBase + 0x800, 4, 1u << 10);
  }
  // Made on the first input and kept: a bus is long to bring up.
  static tBridgeBoard& get() {
    static tBridgeBoard* board = new tBridgeBoard;
    return *board;
  }
};

constexpr uint32_t kLargestRing = 1u << 20;

void inputRing(const tInput& in) {
  tBridgeBoard& board = tBridgeBoard::get();
  board.model.window().clearLog();
  const uint32_t minimum = (uint32_t{in.at(0)} | uint32_t{in.at(1)} << 8) << (in.at(3) >> 4);
  board.model.window().setReadValue(tBridgeBoard::kCircuitBase + 0x814, 4, minimum);
  iSync* counterEvent = syncOpen(tSyncParameters{1, 2, 12, 0}, nullptr);
  if (counterEvent == nullptr) return;
  tQTM3AI_HWTSPErrorResolver resolver;
  tQTM3PageList ring;
  {
    tStatus2 status;
    tModulePtr<tLintelInputHWTSPController> controller(new tLintelInputHWTSPController(
        board.manager, tBridgeBoard::kSlot, &resolver, board.channel, board.circuit, 512, 8, counterEvent,
        &board.bus->dmaAllocator(), status));
    if (!controller || failed(status)) broken();
    tInputHWTSPSettings& s = controller->settings();
    s.samplesPerEntry = in.at(2) % 4u + 1;
    s.sampleWidth = (in.at(3) & 1) != 0 ? 4 : 2;
    s.slotSize = (in.at(3) & 2) != 0 ? 4 : 2;
    s.sampleBytes = (s.samplesPerEntry + (in.at(3) >> 2 & 1)) * s.slotSize;
    s.counterWaitMode = in.at(4) % 3u;
    s.entryWaitMode = in.at(5) % 3u;
    s.offsetCounterMode = in.at(6) & 1;
    s.lateReporting = in.at(6) >> 1 & 1;
    s.tolerate = in.at(6) >> 2 & 1;
    s.reportThreshold = in.at(6) >> 4;
    controller->attachDMAChannel(status);
    // A ring sized from the circuit's minimum holds it, in a power of two of
    // entries that divides the counter's range.
    if (!failed(status)) {
      const uint32_t n = controller->ringEntries();
      if (n == 0 || (n & (n - 1)) != 0 || n > nInputHWTSP::kMaxRingEntries) broken();
      if (controller->ringBytes() < controller->minimumRingBytes() ||
          uint64_t{controller->ringBytes()} != uint64_t{n} * controller->entryBytes())
        broken();
    } else if (status.getCode() != kErrValueTooLarge) {
      broken();  // only a minimum no ring can hold is refused
    }
    // The sizing is all a ring larger than this shows; the fuzzer's memory
    // is not the board's host's.
    if (!failed(status) && controller->ringBytes() <= kLargestRing) {
      ring.allocate(controller->ringBytes(), tStatusRef::of(status));
      controller->attachHostBuffer(ring, status);
      controller->configure(status);
      controller->start(status);
    }
    if (!failed(status) && controller->ringBytes() <= kLargestRing) {
      tStatus2 where;
      volatile uint32_t* pushed = board.manager->getFirstWordAddress(tBridgeBoard::kSlot, where);
      auto* base = static_cast<uint8_t*>(ring.getKernelPointer(tStatusRef::of(where)));
      if (failed(where) || base == nullptr) broken();
      const uint32_t entry = controller->entryBytes();
      const uint32_t entries = controller->ringEntries();
      tPushingBoard pushes(in, 8, 4 + 1 + 4 + 16, [&](const uint8_t* body) {
        uint8_t* at = base + uint64_t{entry} * (body[4] % entries);
        const uint32_t sampleBytes = entry - 4 < 16 ? entry - 4 : 16;
        for (uint32_t k = 0; k < sampleBytes; ++k)
          std::atomic_ref<uint8_t>(at[k]).store(body[9 + k], std::memory_order_release);
        for (uint32_t k = 0; k < 4; ++k)
          std::atomic_ref<uint8_t>(at[entry - 4 + k]).store(body[5 + k], std::memory_order_release);
        store(pushed, le32(body));
      });
      for (size_t k = 0; k < pushes.pushes.size(); ++k) {
        pushes.pushAhead();
        uint8_t destination[16];
        std::memset(destination, 0xEE, sizeof destination);
        tStatus2 read;
        const uint32_t got = controller->read(destination, in.at(7) % 16u, read);
        // A set taken late is still taken: only the late read's error may
        // come with it.
        if (got != 0 && failed(read) && read.getCode() != kErrHWTSPLateRead) broken();
        if (got == 0) continue;
        // What was read is the entry the controller now stands at, and that
        // entry carries the counter it took.
        if (controller->readIndex() >= entries) broken();
        const uint8_t* at = base + uint64_t{entry} * controller->readIndex();
        if ((le32(at + entry - 4) & nInputHWTSP::kCounterMask) != controller->currentCounter()) broken();
        for (uint32_t k2 = 0; k2 < s.samplesPerEntry; ++k2) {
          const uint8_t* sample = at + uint64_t{s.slotSize} * k2;
          if (std::memcmp(destination + uint64_t{s.sampleWidth} * k2, sample, s.sampleWidth) != 0) broken();
        }
      }
      // The controller's stop waits out a channel that never reports its
      // end here; the board stops as a stop leaves it.
      tStatus2 stop;
      board.channel->stop(stop);
      board.manager->disableSlot(tBridgeBoard::kSlot, stop);
      tStatus2 restore;
      controller->restoreStreamCircuit(restore);
    }
    controller->detachHostBuffer();
    tStatus2 unbind;
    controller->unbind(unbind);
  }
  syncClose(counterEvent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  nPlatformHarness::tVirtualClockScope virtualClock;  // the board pushes on the virtual clock
  tClock::setYieldStep(100'000);                      // a bounded wait ends within a few hundred looks
  tClock::setReadStep(10'000);                        // and so does a spin that only reads the time
  const tInput in{data + 1, size - 1};
  switch (data[0] % 4) {
    case 0: interruptBlock(in); break;
    case 1: outputSlot(in); break;
    case 2: garnetWords(in); break;
    default: inputRing(in); break;
  }
  return 0;
}
