// A warning raised into a clean status and cleared again: with fixed
// details (tStatus2FixedSource, as the single-point read's no-new-sample
// warning is raised) and through setStatus, which copies component, file
// and description into a pool allocation, against the hand-written form:
// a code stored into a plain word. kLoop of each in a function of its own,
// so that callgrind's count per call divides into a figure per warning.
// Build with CMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "status/tStatus2.h"
#include "support/status.h"
#include "support/statusCodes.h"

namespace {

constexpr uint32_t kLoop = 64;
constinit tStatus2FixedSource kFixed{kModuleComponent, "statusBench", __LINE__};

[[gnu::noinline]] void fixedWarnings(tStatus2& status) {
  for (uint32_t k = 0; k < kLoop; ++k) {
    status.setCode(kWarnHWTSPNoNewSample, kFixed);
    benchmark::DoNotOptimize(status.getCode());
    status.clear();
  }
}

[[gnu::noinline]] void copiedWarnings(tStatus2& status) {
  for (uint32_t k = 0; k < kLoop; ++k) {
    setStatus(status, kWarnHWTSPNoNewSample, "statusBench", __LINE__);
    benchmark::DoNotOptimize(status.getCode());
    status.clear();
  }
}

[[gnu::noinline]] void plainWarnings(volatile int32_t& code) {
  for (uint32_t k = 0; k < kLoop; ++k) {
    if (code == 0) code = kWarnHWTSPNoNewSample;
    benchmark::DoNotOptimize(code);
    code = 0;
  }
}

void WarningFixedSource(benchmark::State& state) {
  tStatus2 status;
  for (auto _ : state) fixedWarnings(status);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(WarningFixedSource);

void WarningCopiedSource(benchmark::State& state) {
  tStatus2 status;
  for (auto _ : state) copiedWarnings(status);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(WarningCopiedSource);

void WarningPlainCode(benchmark::State& state) {
  volatile int32_t code = 0;
  for (auto _ : state) plainWarnings(code);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(WarningPlainCode);

}  // namespace
