// One board interrupt from the service routine's claim to the callbacks and
// the acknowledge stores, through the module's path, against a hand-written
// dispatch of the same work, both in the same run:
//
//   module   the bus in the module's simulated mode (plain memory, no
//            simulated window registered), the proxy connected to a platform
//            device, the QTM3 dispatcher at offset 0 with a dispatcher in
//            every word that has one, two words active (AI in-timer source 6,
//            general source 0), one callback bound to each
//   hand     its own platform device with two routines: the claim (read
//            0x5C, mask it), then under a controller spin lock the eleven
//            words read, for each active one its block's spin lock, the
//            callback counted and called, the acknowledge stored; word 0 of
//            the push block read, cleared, the finish and done stores
//
// Both are raised through the platform device's fireInterrupt (the IRQL
// steps of an interrupt), kBatch at a time between two clock reads, each
// after the device's push of the status block; a batch of pushes alone is
// timed too and taken off both. The counters give nanoseconds per interrupt
// for each and their ratio (module / hand). Build with
// CMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "hob/platformDevice.h"
#include "kernel/registers.h"
#include "kernel/spinlock.h"
#include "qtm3/bridge/tLintelInterruptController.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tDO.h"

namespace {

using tClock = std::chrono::steady_clock;
constexpr int kBatch = 32;

class tCountingCallback final : public iQTM3InterruptCallback {
 public:
  void onInterrupt() override { calls.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<uint64_t> calls{0};
};

uint32_t load32(volatile uint8_t* at) {
  return nKernelRegisters::readRegister(reinterpret_cast<volatile uint32_t*>(at));
}
void store32(volatile uint8_t* at, uint32_t value) {
  nKernelRegisters::writeRegister(reinterpret_cast<volatile uint32_t*>(at), value);
}

// The board, as the board device builds it.
struct tModuleBoard {
  tModuleBoard() {
    const tQTM3InstanceDescriptor* descriptors[] = {&kQTM3InstanceDescriptor};
    tGUID guid{{1, 2, 3, 4}};
    bus.reset(new tLintelQTM3Bus(1, &device, tQTM3DescriptorList{descriptors, 1}, guid, status));
    if (failed()) return;
    proxy.reset(new tLintelInterruptProxy(bus->interruptController(), bus->bridgeBlock(), &device, 1, status));
    top.reset(new tQTM3InterruptDispatcher(bus->getEndpoint(status), status));
    ai.reset(new tQTM3AIInterruptDispatcher(bus->getAI(status), status));
    blocks[0] = ai.get();
    blocks[1] = new tQTM3OutTimerInterruptDispatcher(&bus->getAO(status)->outTimer, status);
    for (uint8_t k = 0; k < 4; ++k) {
      blocks[2 + k] = new tQTM3CounterInterruptDispatcher(bus->getCounter(k, status), status);
    }
    blocks[6] = new tQTM3DIInterruptDispatcher(bus->getDI(status), status);
    blocks[7] = new tQTM3OutTimerInterruptDispatcher(&bus->getDO(status)->outTimer, status);
    general.reset(new tQTM3GeneralInterruptDispatcher(bus->getBrdServices(status), status));
    blocks[10] = general.get();
    for (uint32_t word = 0; word < 11; ++word) top->setBlockDispatcher(word, blocks[word], status);
    ai->inTimer().notifier(6, status)->setCallbackA(&aiCallback);
    general->notifier(0, status)->setCallbackA(&generalCallback);
    proxy->addHandler(top.get(), 0, status);
    proxy->connect(status);
  }
  ~tModuleBoard() {
    tStatus2 teardown;
    if (proxy) proxy->disconnect(teardown);
    proxy.reset();
    for (uint32_t word : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) delete blocks[word];
    ai.reset();
    general.reset();
    top.reset();
    bus.reset();
  }
  bool failed() const { return status.isFatal(); }

  volatile uint8_t* bridge() const { return bus->bridgeBlock()->base; }
  volatile uint8_t* statusBlock() const { return bus->interruptController()->unit().pushBlock() + 24; }

  nPlatformHarness::tPlatformDeviceStandIn device;
  tStatus2 status;
  tModulePtr<tLintelQTM3Bus> bus;
  tModulePtr<tLintelInterruptProxy> proxy;
  tModulePtr<tQTM3InterruptDispatcher> top;
  tModulePtr<tQTM3AIInterruptDispatcher> ai;
  tModulePtr<tQTM3GeneralInterruptDispatcher> general;
  tQTM3BlockInterruptDispatcher* blocks[11] = {};
  tCountingCallback aiCallback;
  tCountingCallback generalCallback;
};

// The same work written out by hand over the same registers.
struct tHandWritten {
  explicit tHandWritten(tModuleBoard& board)
      : bridge(board.bridge()),
        pushBlock(board.bus->interruptController()->unit().pushBlock()),
        aiAcknowledge(board.bus->getAI(board.status)->inTimer.reg2C.directAddress()),
        generalAcknowledge(board.bus->getBrdServices(board.status)->reg70.directAddress()) {
    KeInitializeSpinLock(&controllerLock);
    KeInitializeSpinLock(&aiLock);
    KeInitializeSpinLock(&generalLock);
    (void)device.connectInterrupt(&claim, &deferred, this);
  }

  static bool claim(void* context) {
    auto& self = *static_cast<tHandWritten*>(context);
    uint32_t control = load32(self.bridge + 0x5C);
    if ((control & 0x80000000u) == 0 || (control & 1u) != 0) return false;
    store32(self.bridge + 0x5C, 0x40000000u);
    return true;
  }

  static void deferred(void* context) {
    auto& self = *static_cast<tHandWritten*>(context);
    KeAcquireSpinLockAtDpcLevel(&self.controllerLock);
    const volatile uint8_t* words = self.pushBlock + 24;
    for (uint32_t i = 0; i < 11; ++i) {
      uint32_t word = uint32_t{words[2 * i]} | uint32_t{words[2 * i + 1]} << 8;
      if (word == 0) continue;
      if (i == 0 && (word & (1u << 6))) {
        KeAcquireSpinLockAtDpcLevel(&self.aiLock);
        self.aiCount.fetch_add(1);
        self.aiCallback->onInterrupt();
        store32(self.aiAcknowledge, 1u << 31);
        KeReleaseSpinLockFromDpcLevel(&self.aiLock);
      } else if (i == 10 && (word & 1u)) {
        KeAcquireSpinLockAtDpcLevel(&self.generalLock);
        self.generalCount.fetch_add(1);
        self.generalCallback->onInterrupt();
        store32(self.generalAcknowledge, 1u << 16);
        KeReleaseSpinLockFromDpcLevel(&self.generalLock);
      }
    }
    // The status words: word 0 says nothing follows.
    volatile uint32_t first = self.pushBlock[0];
    (void)first;
    for (int k = 0; k < 4; ++k) self.pushBlock[k] = 0;
    store32(self.bridge + 0x5C, 0x80000001u);
    KeReleaseSpinLockFromDpcLevel(&self.controllerLock);
    store32(self.bridge + 0x5C, 2u);
  }

  nPlatformHarness::tPlatformDeviceStandIn device;
  volatile uint8_t* bridge;
  volatile uint8_t* pushBlock;
  volatile uint8_t* aiAcknowledge;
  volatile uint8_t* generalAcknowledge;
  KSPIN_LOCK controllerLock;
  KSPIN_LOCK aiLock;
  KSPIN_LOCK generalLock;
  std::atomic<uint32_t> aiCount{0};
  std::atomic<uint32_t> generalCount{0};
  iQTM3InterruptCallback* aiCallback = nullptr;
  iQTM3InterruptCallback* generalCallback = nullptr;
};

// What the device does before it interrupts: pushes the status block and
// raises the board interrupt.
void push(tModuleBoard& board) {
  volatile uint8_t* block = board.statusBlock();
  for (int k = 0; k < 22; ++k) block[k] = 0;
  block[0] = 1u << 6;  // word 0, the AI block: in-timer source 6
  block[20] = 1u;      // word 10, board services: general source 0
  store32(board.bridge() + 0x5C, 0x80000000u);
}

void InterruptDispatch(benchmark::State& state) {
  tModuleBoard board;
  if (board.failed()) {
    state.SkipWithError("the board did not come up");
    return;
  }
  tCountingCallback handAi, handGeneral;
  tHandWritten hand(board);
  hand.aiCallback = &handAi;
  hand.generalCallback = &handGeneral;
  double moduleNs = 0, handNs = 0, pushNs = 0;
  uint64_t claimed = 0;
  for (auto _ : state) {
    auto t0 = tClock::now();
    for (int k = 0; k < kBatch; ++k) {
      push(board);
      claimed += board.device.fireInterrupt();
    }
    auto t1 = tClock::now();
    for (int k = 0; k < kBatch; ++k) {
      push(board);
      claimed += hand.device.fireInterrupt();
    }
    auto t2 = tClock::now();
    for (int k = 0; k < kBatch; ++k) push(board);
    auto t3 = tClock::now();
    moduleNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    handNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    pushNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  // The device's part (the push and the raise) is the same for both.
  moduleNs -= pushNs;
  handNs -= pushNs;
  const double interrupts = static_cast<double>(state.iterations()) * kBatch;
  if (claimed != 2 * static_cast<uint64_t>(interrupts) || board.aiCallback.calls != static_cast<uint64_t>(interrupts) ||
      board.generalCallback.calls != board.aiCallback.calls || handAi.calls != board.aiCallback.calls) {
    state.SkipWithError("an interrupt went astray");
  }
  state.counters["module_ns"] = moduleNs / interrupts;
  state.counters["hand_ns"] = handNs / interrupts;
  state.counters["ratio"] = handNs > 0 ? moduleNs / handNs : 0;
  state.SetItemsProcessed(static_cast<int64_t>(interrupts));
}

BENCHMARK(InterruptDispatch);

}  // namespace
