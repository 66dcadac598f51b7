// One hardware-timed single-point AO update of 8 channels through the AO
// single-point controller's write loop (the stores through the cached
// registers, the late counter and the status check of every update), with
// the wait for the pushed status word excluded: the bridge controller's
// abort flag is set, so its spinning wait returns the pushed word at its
// first look, while the primitive's own flag stays clear. Against the
// hand-written loop of the same 32-bit stores (sign-extended, each followed
// by a full fence). Over plain memory with no simulated window registered.
//
// Each benchmark iteration writes kUpdates updates in a loop function of its
// own, so that an instruction count (callgrind on the Release binary,
// collecting only inside the two loop functions) divides into a per-channel
// figure: Ir(loop) / calls / (kUpdates x kChannels). Read the time ratio as
// time(AOHWTSPWrite) / time(AOHWTSPRawStores).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "primitives/qtm3/ao/tQTM3AOTranslator.h"
#include "primitives/qtm3/ao/tQTM3AO_FIFOPrimitive.h"
#include "primitives/qtm3/ao/tQTM3AO_HWTSPControllerPrimitive.h"
#include "primitives/qtm3/output/tQTM3OutputTimingControllerPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tBusInterface.h"
#include "support/tDMAMemory.h"

namespace {

using namespace nVQTESSP100;

constexpr uint32_t kChannels = 8;
constexpr size_t kUpdates = 256;

// An endpoint that accepts everything and is never busy.
class tQuietEndpoint final : public iStatusPushHardware {
 public:
  void stopPushing(tStatus2&) override {}
  void startPushing(tStatus2&) override {}
  uint32_t getSlotCount(tStatus2&) override { return 4; }
  uint32_t getWordsPerSlot(tStatus2&) override { return 4; }
  void stopSlot(uint32_t, tStatus2&) override {}
  void startSlot(uint32_t, tStatus2&) override {}
  uint32_t isSlotBusy(uint32_t, tStatus2&) override { return 0; }
  void programSlotWord(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, tStatus2&) override {}
  void setHostAddress(uint32_t, uint32_t, tStatus2&) override {}
};

struct tRig {
  tRig()
      : aoMemory(new uint8_t[0x100]()),
        busInterfaceMemory(new uint8_t[0x100]()),
        aoBus(aoMemory.get(), 0xAC, 0x58, nullptr),
        busInterfaceBus(busInterfaceMemory.get(), 0x88, 0x70, nullptr),
        ao(&aoBus, &status),
        busInterface(&busInterfaceBus, &status) {
    busKind.kind = kBusKindPCIe;
    caps.bus = &busKind;
    record = {&ao, &ao.outTimer, 0, 0, 0, 0};
    dispatcher.reset(new tQTM3OutTimerInterruptDispatcher(&ao.outTimer, status));
    translator.reset(new tQTM3AOTranslator(&record, status));
    fifo.reset(new tQTM3AO_FIFOPrimitive(&record, translator.get(), dispatcher.get(), status));
    timing.reset(new tQTM3OutputTimingControllerPrimitive(&caps, &record, translator.get(), fifo.get(), &guid,
                                                          &busInterface, nullptr, status));
    timing->initialize(dispatcher.get(), status);
    manager.reset(new tStatusPushMemoryManager(0, &endpoint, status));
    pushMemory.allocate(manager->totalBytes(), tStatusRef::of(status));
    manager->attachMemory(&pushMemory, status);
    hwtsp.reset(new tQTM3AO_HWTSPControllerPrimitive(timing.get(), &ao.outTimer, &ao, manager.get(), status));
    tOutputHWTSPSettingsData settings;
    settings.writeMode = tOutputHWTSPSettingsData::kWriteModeSpin;
    for (uint32_t c = 0; c < kChannels; ++c) settings.channels.push_back(c);
    hwtsp->setSettings(settings, status);
    hwtsp->commit(status);
    hwtsp->start(status);
    // The wait ends at its first look from now on.
    hwtsp->bridgeController()->abort();
    for (size_t i = 0; i < kUpdates * kChannels; ++i) values[i] = static_cast<int16_t>(i * 97 - 40000);
  }
  ~tRig() {
    tStatus2 teardown;
    hwtsp->stop(teardown);
    hwtsp->cleanup(teardown);
    hwtsp.reset();
    timing.reset();
    fifo.reset();
  }

  tStatus2 status;
  std::unique_ptr<uint8_t[]> aoMemory;
  std::unique_ptr<uint8_t[]> busInterfaceMemory;
  tMemoryMappedRegisterBus aoBus;
  tMemoryMappedRegisterBus busInterfaceBus;
  tAO ao;
  tBusInterface busInterface;
  tBusDescriptor busKind{};
  tProductCapsRecord caps{};
  tGUID guid{{1, 2, 3, 4}};
  tOutTimerRecord record{};
  tQuietEndpoint endpoint;
  tQTM3PageList pushMemory;
  tModulePtr<tQTM3OutTimerInterruptDispatcher> dispatcher;
  tModulePtr<tQTM3AOTranslator> translator;
  std::unique_ptr<tQTM3AO_FIFOPrimitive> fifo;
  std::unique_ptr<tQTM3OutputTimingControllerPrimitive> timing;
  tModulePtr<tStatusPushMemoryManager> manager;
  tModulePtr<tQTM3AO_HWTSPControllerPrimitive> hwtsp;
  int16_t values[kUpdates * kChannels];
};

// The baseline: the same stores by hand.
__attribute__((noinline)) void rawUpdateLoop(volatile uint8_t* window, const int16_t* values) {
  volatile uint32_t* data = reinterpret_cast<volatile uint32_t*>(window);
  for (size_t u = 0; u < kUpdates; ++u) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      data[c] = static_cast<uint32_t>(static_cast<int32_t>(values[u * kChannels + c]));
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
  }
}

__attribute__((noinline)) uint32_t hwtspUpdateLoop(tQTM3OutputHWTSPControllerPrimitive& hwtsp, const int16_t* values,
                                                   tStatus2& status) {
  return hwtsp.write(kUpdates, 0, values, nullptr, status);
}

void AOHWTSPRawStores(benchmark::State& state) {
  tRig rig;
  for (auto _ : state) rawUpdateLoop(rig.aoMemory.get(), rig.values);
  state.SetItemsProcessed(state.iterations() * kUpdates * kChannels);
}
BENCHMARK(AOHWTSPRawStores);

void AOHWTSPWrite(benchmark::State& state) {
  tRig rig;
  if (rig.status.getCode() != 0) {
    state.SkipWithError("the rig did not come up");
    return;
  }
  // Through the base, as the supervisor holds it: no devirtualisation.
  tQTM3OutputHWTSPControllerPrimitive* hwtsp = rig.hwtsp.get();
  benchmark::DoNotOptimize(hwtsp);
  tStatus2 status;
  for (auto _ : state) {
    if (hwtspUpdateLoop(*hwtsp, rig.values, status) != kUpdates) break;
  }
  if (status.getCode() != 0) state.SkipWithError("the controller reported an error");
  state.SetItemsProcessed(state.iterations() * kUpdates * kChannels);
}
BENCHMARK(AOHWTSPWrite);

}  // namespace
