// One DAC sample through the QTM3 AO channel primitive, reached through its
// interface as the immediate AO transfer reaches it, against the
// hand-written store it stands for: the 16-bit sample sign-extended, one
// volatile 32-bit store into the channel's data register, a full fence. Over
// plain memory with no simulated window registered.
//
// Each benchmark iteration writes a block of kSamples samples in a loop
// function of its own, so that an instruction count (callgrind on the
// Release binary, collecting only inside the two loop functions) divides
// into a per-sample figure: Ir(loop) / calls / kSamples. Read the time ratio
// as time(AODacWriteSample) / time(AODacRawStore).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "primitives/qtm3/ao/tQTM3AO_DACPrimitive.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tAO.h"

namespace {

constexpr size_t kSamples = 1024;
constexpr uint32_t kChannel = 3;

struct tAOWindow {
  tAOWindow() : memory(new uint8_t[0x100]()), bus(memory.get(), 0x100, 0x58, nullptr), ao(&bus, &status) {}
  std::unique_ptr<uint8_t[]> memory;
  tMemoryMappedRegisterBus bus;
  tStatus2 status;
  tAO ao;
};

struct tSampleBlock {
  tSampleBlock() {
    for (size_t i = 0; i < kSamples; ++i) samples[i] = static_cast<int16_t>(i * 97 - 40000);
  }
  int16_t samples[kSamples];
};

// The baseline: what the primitive's sample path comes down to, by hand.
__attribute__((noinline)) void rawSampleLoop(volatile uint8_t* window, const int16_t* samples) {
  volatile uint32_t* data = reinterpret_cast<volatile uint32_t*>(window + 4 * kChannel);
  for (size_t i = 0; i < kSamples; ++i) {
    *data = static_cast<uint32_t>(static_cast<int32_t>(samples[i]));
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
}

__attribute__((noinline)) void dacSampleLoop(nVQTESSP100::iAO_DACPrimitive& dac, const int16_t* samples,
                                             tStatus2& status) {
  for (size_t i = 0; i < kSamples; ++i) dac.writeSample(&samples[i], status);
}

void AODacRawStore(benchmark::State& state) {
  tAOWindow window;
  tSampleBlock block;
  for (auto _ : state) rawSampleLoop(window.memory.get(), block.samples);
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(AODacRawStore);

void AODacWriteSample(benchmark::State& state) {
  tAOWindow window;
  tSampleBlock block;
  tStatus2 status;
  nVQTESSP100::tQTM3AO_DACPrimitive channel(&window.ao, nullptr, kChannel, 0, 0, status);
  // Through the interface, as the transfer holds it: no devirtualisation.
  nVQTESSP100::iAO_DACPrimitive* dac = &channel;
  benchmark::DoNotOptimize(dac);
  for (auto _ : state) dacSampleLoop(*dac, block.samples, status);
  if (status.getCode() != 0) state.SkipWithError("the channel reported an error");
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(AODacWriteSample);

}  // namespace
