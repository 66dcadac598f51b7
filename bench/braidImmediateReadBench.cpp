// One 4 KiB reply of 2-byte samples from the device's immediate tap, parsed
// (status block, the unused u16, the sample block and its checks), reversed
// and copied into the caller's buffer by the read strategy, against a
// hand-written byte-swap loop over the same bytes, in the same run. Both
// report bytes per second; read the ratio as
// bytes_per_second(ImmediateReplyThroughStrategy) /
// bytes_per_second(ImmediateReplyHandSwap); the target is at least 0.5.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "braid/input/tBraidInputImmediateTransferPrimitive.h"
#include "status/tStatus2.h"

namespace {

constexpr uint32_t kSampleBytes = 2;
constexpr uint32_t kBlockBytes = 4096;
constexpr uint32_t kSamples = kBlockBytes / kSampleBytes;

// The reply from its status block on: success, the u16, the byte block.
std::vector<uint8_t> reply() {
  std::vector<uint8_t> r{0, 2, 0, 0, static_cast<uint8_t>((kBlockBytes + 2) >> 8),
                         static_cast<uint8_t>(kBlockBytes + 2)};
  for (uint32_t i = 0; i < kBlockBytes; ++i) r.push_back(static_cast<uint8_t>(i * 7 + 3));
  return r;
}

void ImmediateReplyThroughStrategy(benchmark::State& state) {
  const std::vector<uint8_t> bytes = reply();
  std::vector<uint8_t> out(kBlockBytes);
  for (auto _ : state) {
    tStatus2 s;
    uint32_t taken = nVQTESSP100::tBraidInputReadStrategy::takeSamples(bytes.data(), bytes.data() + bytes.size(),
                                                                       kSamples, kSampleBytes, out.data(), s);
    benchmark::DoNotOptimize(taken);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    if (taken != kSamples) state.SkipWithError("the reply was not taken");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockBytes);
}
BENCHMARK(ImmediateReplyThroughStrategy);

void ImmediateReplyHandSwap(benchmark::State& state) {
  const std::vector<uint8_t> bytes = reply();
  std::vector<uint8_t> out(kBlockBytes);
  for (auto _ : state) {
    const uint8_t* in = bytes.data() + 6;
    uint8_t* to = out.data();
    for (uint32_t i = 0; i < kBlockBytes; i += 2) {
      to[i] = in[i + 1];
      to[i + 1] = in[i];
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockBytes);
}
BENCHMARK(ImmediateReplyHandSwap);

}  // namespace
