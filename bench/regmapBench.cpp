// Register maps on the memory-mapped bus against hand-written stores: a field
// write through a map, setField + flush through the register interface, and
// a flush of N dirty among M registers, each beside a loop of volatile stores
// with a full fence after each. All over plain memory, with no simulated
// window registered: the module's own simulated-board mode.
//
// Read the ratios as time(map) / time(raw) for the same number of stores:
// MapStrobeFieldWrite and MapFieldWriter against RawStore; FlushForced
// against RawStores/18; a flush per dirty register as
// (FlushDirty/N - MarkDirty/N - FlushDirty/0) / N against RawStores/N / N;
// per clean register FlushDirty/0 / 48. Build with CMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "qtm3/registerBus.h"
#include "qtm3/tAO.h"
#include "qtm3/tInTimer.h"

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
  state.SetItemsProcessed(state.iterations() * 18);
}
BENCHMARK(FlushForced);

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

void RawStores(benchmark::State& state) {
  tPlainWindow plain(0x100);
  volatile uint8_t* window = plain.memory.get();
  uint32_t stores = static_cast<uint32_t>(state.range(0));
  uint32_t value = 0;
  for (auto _ : state) {
    ++value;
    for (uint32_t k = 0; k < stores; ++k) rawStore(window, 4 * k, value);
  }
  state.SetItemsProcessed(state.iterations() * stores);
}
BENCHMARK(RawStores)->Arg(1)->Arg(4)->Arg(8)->Arg(11)->Arg(18);

// The same stores at the AO registers' own offsets and widths.
void RawStoresAsAO(benchmark::State& state) {
  tPlainWindow plain(0x100);
  volatile uint8_t* window = plain.memory.get();
  uint32_t stores = static_cast<uint32_t>(state.range(0));
  uint32_t value = 0;
  for (auto _ : state) {
    ++value;
    for (uint32_t k = 0; k < stores; ++k) {
      const tRegisterLayout& reg = tAO::kRegisters[kAOWritable[k]];
      nRegisterAccess::write(reg.width, window + reg.offset, value);
    }
  }
  state.SetItemsProcessed(state.iterations() * stores);
}
BENCHMARK(RawStoresAsAO)->Arg(1)->Arg(4)->Arg(8)->Arg(11)->Arg(18);

}  // namespace
