// The immediate AO transfer's write of 1000 samples on 8 channels, through
// tAOImmedTransferPrimitive over QTM3 AO channels on a memory-backed window,
// against the hand-written loop a driver writer would use: each sample
// sign-extended and stored into its channel's DAC data register, each store
// followed by a full fence (AOTransferRawStores). The loop of writeSample
// called on each channel through its interface (AOTransferDirectLoop) is
// kept beside it, to show what the transfer adds to its channels. Read the
// ratio as time(AOTransferWrite) / time(AOTransferRawStores) per value. Neither path may allocate: each
// iteration counts the platform allocator's calls and fails the run if one
// happened.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "harness/faults.h"
#include "primitives/qtm3/ao/tQTM3AO_DACPrimitive.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tAO.h"
#include "supervisors/tAOImmedTransferPrimitive.h"

namespace {

constexpr uint32_t kChannels = 8;
constexpr uint32_t kSamples = 1000;

struct tBoard {
  tBoard() : memory(new uint8_t[0x100]()), bus(memory.get(), 0x100, 0x58, nullptr), ao(&bus, &status) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      channels[c] = std::make_unique<nVQTESSP100::tQTM3AO_DACPrimitive>(&ao, nullptr, c, 0, 0, status);
      dacs[c] = channels[c].get();
    }
    array.reset(nVQTESSL100::tPointerArray::create(kChannels, status));
    for (uint32_t c = 0; c < kChannels; ++c) array->items[c] = dacs[c];
    for (uint32_t i = 0; i < kSamples * kChannels; ++i) samples[i] = static_cast<int16_t>(i * 37 - 20000);
  }
  std::unique_ptr<uint8_t[]> memory;
  tMemoryMappedRegisterBus bus;
  tStatus2 status;
  tAO ao;
  std::unique_ptr<nVQTESSP100::tQTM3AO_DACPrimitive> channels[kChannels];
  nVQTESSP100::iAO_DACPrimitive* dacs[kChannels];
  tModulePtr<nVQTESSL100::tPointerArray> array;
  int16_t samples[kSamples * kChannels];
};

__attribute__((noinline)) void directLoop(nVQTESSP100::iAO_DACPrimitive* const* dacs, const int16_t* samples,
                                          tStatus2& status) {
  const int16_t* value = samples;
  for (uint32_t k = 0; k < kSamples; ++k) {
    for (uint32_t c = 0; c < kChannels; ++c) dacs[c]->writeSample(value++, status);
  }
}

__attribute__((noinline)) void rawStoreLoop(volatile uint32_t* const* data, const int16_t* samples) {
  const int16_t* value = samples;
  for (uint32_t k = 0; k < kSamples; ++k) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      *data[c] = static_cast<uint32_t>(static_cast<int32_t>(*value++));
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
  }
}

uint64_t allocations() { return nPlatformHarness::tAllocationFaults::attempts(); }

void AOTransferDirectLoop(benchmark::State& state) {
  tBoard board;
  tStatus2 status;
  nVQTESSP100::iAO_DACPrimitive* const* dacs = board.dacs;
  benchmark::DoNotOptimize(dacs);
  const uint64_t before = allocations();
  for (auto _ : state) directLoop(dacs, board.samples, status);
  if (allocations() != before) state.SkipWithError("the direct loop allocated");
  if (status.getCode() != 0) state.SkipWithError("a channel reported an error");
  state.SetItemsProcessed(state.iterations() * kSamples * kChannels);
}
BENCHMARK(AOTransferDirectLoop);

void AOTransferRawStores(benchmark::State& state) {
  tBoard board;
  volatile uint32_t* data[kChannels];
  for (uint32_t c = 0; c < kChannels; ++c) {
    data[c] = reinterpret_cast<volatile uint32_t*>(board.ao.regArray0x00W[c].directAddress());
  }
  for (auto _ : state) rawStoreLoop(data, board.samples);
  state.SetItemsProcessed(state.iterations() * kSamples * kChannels);
}
BENCHMARK(AOTransferRawStores);

void AOTransferWrite(benchmark::State& state) {
  tBoard board;
  tStatus2 status;
  nVQTESSL100::tAOImmedTransferPrimitive transfer;
  const uint32_t words[4] = {2, 0, 0, 0};
  transfer.setSettings(words, status);
  transfer.setChannelArray(board.array.get(), status);
  // Through the interface, as the stream module holds it.
  nVQTESSL100::iAOImmedTransferPrimitive* stream = &transfer;
  benchmark::DoNotOptimize(stream);
  const uint64_t before = allocations();
  for (auto _ : state) benchmark::DoNotOptimize(stream->write(kSamples, 0, board.samples, 0, status));
  if (allocations() != before) state.SkipWithError("the transfer allocated");
  if (status.getCode() != 0) state.SkipWithError("the transfer reported an error");
  state.SetItemsProcessed(state.iterations() * kSamples * kChannels);
}
BENCHMARK(AOTransferWrite);

}  // namespace
