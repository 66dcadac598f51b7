// Register maps on the memory-mapped bus against hand-written stores: a field
// write through a map, setField + flush through the register interface, and
// a flush of N dirty among M registers, each beside a loop of volatile stores
// with a full fence after each. All over plain memory, with no simulated
// window registered: the module's own simulated-board mode.
//
// After the runs the ratios are printed, time(map) / time(raw) for the same
// number of stores. A flush per dirty register is
// (FlushDirty/N - MarkDirty/N - FlushDirty/0) / N against RawStores/N / N;
// marking and flush together is FlushDirty/N against MarkDirtyRawStores/N
// (the same marking, then raw stores); per clean register FlushDirty/0 / M
// is printed as it is. Build with
// CMAKE_BUILD_TYPE=Release. Under callgrind, the instructions of
// tRegisterMap::flushAll per call and of rawStores per call give the same
// comparison in instructions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tInTimer.h"

namespace {

struct tPlainWindow {
  explicit tPlainWindow(size_t size) : memory(new uint8_t[size]()), bus(memory.get(), size, 0, nullptr) {}
  std::unique_ptr<uint8_t[]> memory;
  tMemoryMappedRegisterBus bus;
};

inline void rawStore(volatile uint8_t* window, uint32_t offset, uint32_t value) {
  *reinterpret_cast<volatile uint32_t*>(window + offset) = value;
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

// The hand-written baseline of a flush: one store and fence per register.
[[gnu::noinline]] void rawStores(volatile uint8_t* window, uint32_t stores, uint32_t value) {
  for (uint32_t k = 0; k < stores; ++k) rawStore(window, 4 * k, value);
}

void RawStore(benchmark::State& state) {
  tPlainWindow plain(0x100);
  volatile uint8_t* window = plain.memory.get();
  uint32_t value = 0;
  for (auto _ : state) rawStore(window, 0x0C, ++value);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawStore);

// A DAC sample: one strobe field write through the map.
void MapStrobeFieldWrite(benchmark::State& state) {
  tPlainWindow plain(0x100);
  tStatus2 status;
  tAO ao(&plain.bus, &status);
  uint32_t value = 0;
  for (auto _ : state) ao.regArray0x00W[3].write(++value, &status);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MapStrobeFieldWrite);

// kLoop typed writes in a function of their own, so that callgrind's count
// per call divides into a figure per write (against rawStores(.., kLoop, ..)).
constexpr uint32_t kLoop = 64;
[[gnu::noinline]] void fieldWriterLoop(tInTimer& timer, uint32_t value, tStatus2* status) {
  for (uint32_t k = 0; k < kLoop; ++k) timer.reg04.writeBits22to26((value + k) & 31, status);
}

void MapFieldWriterLoop(benchmark::State& state) {
  tPlainWindow plain(0x100);
  tStatus2 status;
  tInTimer timer(&plain.bus, &status);
  uint32_t value = 0;
  for (auto _ : state) fieldWriterLoop(timer, ++value, &status);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(MapFieldWriterLoop);

void RawStoreLoop(benchmark::State& state) {
  tPlainWindow plain(0x100);
  volatile uint8_t* window = plain.memory.get();
  uint32_t value = 0;
  for (auto _ : state) rawStores(window, kLoop, ++value);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(RawStoreLoop);

// A typed writer of a soft-copied register: edit, dirty, store, clean.
void MapFieldWriter(benchmark::State& state) {
  tPlainWindow plain(0x100);
  tStatus2 status;
  tInTimer timer(&plain.bus, &status);
  uint32_t value = 0;
  for (auto _ : state) timer.reg04.writeBits22to26(++value & 31, &status);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MapFieldWriter);

// The checked path through the register interface, as routing and by-id
// users take it.
void MapSetFieldFlush(benchmark::State& state) {
  tPlainWindow plain(0x100);
  tStatus2 status;
  tInTimer timer(&plain.bus, &status);
  tMapRegister* reg = timer.registerById(2);
  benchmark::DoNotOptimize(reg);
  uint32_t value = 0;
  for (auto _ : state) {
    reg->setField(20, ++value & 31, &status);
    reg->flush(&status, false);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MapSetFieldFlush);

// The writable soft-copied registers of the AO block (M = 48 registers).
constexpr uint32_t kAOWritable[] = {26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 39, 40, 41, 42, 44, 45, 46};
constexpr uint32_t kAOWritableCount = sizeof kAOWritable / sizeof kAOWritable[0];
constexpr uint32_t kDirtyCounts[] = {1, 4, 8, 11, 18};

void FlushDirty(benchmark::State& state) {
  tPlainWindow plain(0x100);
  tStatus2 status;
  tAO ao(&plain.bus, &status);
  uint32_t dirty = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    for (uint32_t k = 0; k < dirty; ++k) ao.markDirty(kAOWritable[k], &status);
    ao.flushAll(&status);
  }
  state.counters["registers"] = tAO::kRegisterCount;
  state.SetItemsProcessed(state.iterations() * dirty);
}
BENCHMARK(FlushDirty)->Arg(0)->Arg(1)->Arg(4)->Arg(8)->Arg(11)->Arg(18);

// Every writable register, dirty or not (18 of the 48).
void FlushForced(benchmark::State& state) {
  tPlainWindow plain(0x100);
  tStatus2 status;
  std::unique_ptr<tAO> heap(new tAO(&plain.bus, &status));
  tAO& ao = *heap;
  for (auto _ : state) ao.flushAll(&status, true);
  state.SetItemsProcessed(state.iterations() * kAOWritableCount);
}
BENCHMARK(FlushForced);

// kLoop flushes of a clean map in a function of their own, for callgrind's
// count per flush.
[[gnu::noinline]] void cleanFlushLoop(tAO& ao, tStatus2* status) {
  for (uint32_t k = 0; k < kLoop; ++k) {
    ao.flushAll(status);
    benchmark::ClobberMemory();
  }
}

void FlushCleanLoop(benchmark::State& state) {
  tPlainWindow plain(0x100);
  tStatus2 status;
  tAO ao(&plain.bus, &status);
  ao.flushAll(&status);
  for (auto _ : state) cleanFlushLoop(ao, &status);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(FlushCleanLoop);

// What marking the registers dirty costs in FlushDirty, to take out of it.
void MarkDirty(benchmark::State& state) {
  tPlainWindow plain(0x100);
  tStatus2 status;
  tAO ao(&plain.bus, &status);
  uint32_t dirty = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    for (uint32_t k = 0; k < dirty; ++k) ao.markDirty(kAOWritable[k], &status);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(MarkDirty)->Arg(1)->Arg(4)->Arg(8)->Arg(11)->Arg(18);

// The same marking as FlushDirty, with the hand-written stores in place of
// the flush: what a flush adds per dirty register is the difference.
void MarkDirtyRawStores(benchmark::State& state) {
  tPlainWindow plain(0x100);
  tStatus2 status;
  tAO ao(&plain.bus, &status);
  volatile uint8_t* window = plain.memory.get();
  uint32_t dirty = static_cast<uint32_t>(state.range(0));
  uint32_t value = 0;
  for (auto _ : state) {
    for (uint32_t k = 0; k < dirty; ++k) ao.markDirty(kAOWritable[k], &status);
    rawStores(window, dirty, ++value);
  }
}
BENCHMARK(MarkDirtyRawStores)->Arg(1)->Arg(4)->Arg(8)->Arg(11)->Arg(18);

void RawStores(benchmark::State& state) {
  tPlainWindow plain(0x100);
  volatile uint8_t* window = plain.memory.get();
  uint32_t stores = static_cast<uint32_t>(state.range(0));
  uint32_t value = 0;
  for (auto _ : state) rawStores(window, stores, ++value);
  state.SetItemsProcessed(state.iterations() * stores);
}
BENCHMARK(RawStores)->Arg(1)->Arg(4)->Arg(8)->Arg(11)->Arg(18);

// Collects the time per iteration of every benchmark so that the ratios can
// be printed after the console report.
class tRatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      double nanoseconds = run.GetAdjustedRealTime() * timeUnitToNanoseconds(run.time_unit);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") _medians[run.run_name.str()] = nanoseconds;
        continue;
      }
      auto [entry, fresh] = _fastest.emplace(run.run_name.str(), nanoseconds);
      if (!fresh && nanoseconds < entry->second) entry->second = nanoseconds;
    }
  }

  void printRatios() const {
    std::printf("\nRatios against the hand-written stores (map / raw, same number of stores):\n");
    ratio("strobe field write", "MapStrobeFieldWrite", "RawStore");
    ratio("typed field writer", "MapFieldWriter", "RawStore");
    ratio("typed field writer, 64 in a loop", "MapFieldWriterLoop", "RawStoreLoop");
    ratio("setField + flush", "MapSetFieldFlush", "RawStore");
    double forced, raw18;
    if (find("FlushForced", forced) && find("RawStores/18", raw18)) {
      std::printf("  %-34s %6.2f\n", "forced flush of 18", forced / raw18);
    }
    double clean;
    if (!find("FlushDirty/0", clean)) return;
    std::printf("  %-34s", "flush of N dirty registers, N =");
    for (uint32_t n : kDirtyCounts) std::printf(" %6u", n);
    // Per dirty register: the flush with its marking and what it costs
    // whatever N is taken out, against one raw store. With one register the
    // difference is within the noise of the three times it comes from.
    std::printf("\n  %-34s", "  per dirty register");
    for (uint32_t n : kDirtyCounts) {
      double flush, mark, raw;
      if (n > 1 && find(named("FlushDirty", n), flush) && find(named("MarkDirty", n), mark) &&
          find(named("RawStores", n), raw)) {
        std::printf(" %6.2f", (flush - mark - clean) / raw);
      } else {
        std::printf(" %6s", "-");
      }
    }
    // The whole of it: marking and flush against the same marking followed
    // by hand-written stores.
    std::printf("\n  %-34s", "  marking and flush");
    for (uint32_t n : kDirtyCounts) {
      double flush, marked;
      if (find(named("FlushDirty", n), flush) && find(named("MarkDirtyRawStores", n), marked)) {
        std::printf(" %6.2f", flush / marked);
      } else {
        std::printf(" %6s", "-");
      }
    }
    std::printf("\n");
    std::printf("  %-34s %6.2f ns\n", "flush, per clean register (M=48)", clean / tAO::kRegisterCount);
  }

 private:
  static double timeUnitToNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      case benchmark::kNanosecond:
        break;
    }
    return 1;
  }
  static std::string named(const char* family, uint32_t argument) {
    char name[48];
    std::snprintf(name, sizeof name, "%s/%u", family, argument);
    return name;
  }
  bool find(const std::string& name, double& nanoseconds) const {
    for (const auto* times : {&_medians, &_fastest}) {
      auto entry = times->find(name);
      if (entry == times->end()) continue;
      nanoseconds = entry->second;
      return true;
    }
    return false;
  }
  void ratio(const char* label, const char* map, const char* raw) const {
    double mapTime, rawTime;
    if (find(map, mapTime) && find(raw, rawTime)) std::printf("  %-34s %6.2f\n", label, mapTime / rawTime);
  }

  // The median of repeated runs where there is one, else the fastest run.
  std::map<std::string, double> _medians;
  std::map<std::string, double> _fastest;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
