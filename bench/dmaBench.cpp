// Building a scatter-gather list for a 1 MiB buffer of scattered pages (256
// segments), against a hand-written loop that writes the same entries: the
// data entries page by page, then one link entry per page, into memory that
// is already there. Both run in the same benchmark, timed apart, and the
// counters give nanoseconds per buffer page for each and their ratio:
//
//   list_ns_per_page   reset + addDMAMap + finalize (the list as the stream
//                      controller rebuilds it; chunks past the first come
//                      anew from the allocator each time, as reset frees them)
//   loop_ns_per_page   the hand-written loop
//   ratio              list / loop
//   alloc_ns_per_page  what the rebuild spends in allocation alone, measured
//                      beside it: one pool block of 32 link records per 32
//                      pages beyond the first 32, and one new chunk per
//                      chunk after the first (created and destroyed), as
//                      reset frees them
//   own_ratio          (list - alloc) / loop: the list's own work
//
// SGLMapAndBuild also maps the buffer (tDirectDMAMap::map) inside the timed
// part. The argument is the list's page size. Build with
// CMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/physicalMemory.h"
#include "kernel/pool.h"
#include "qtm3/bridge/tLintelSGL.h"
#include "support/tDMAMemory.h"
#include "support/tDirectDMAMap.h"

namespace {

using tClock = std::chrono::steady_clock;
constexpr uint64_t kPages = 256;  // 1 MiB

struct tScatteredBuffer {
  tScatteredBuffer() {
    nPlatformHarness::tPhysicalMemory::setPlacement(0x40000, 3);
    block.allocate(kPages * 4096, 0, 4096, tStatusRef::of(status));
    nPlatformHarness::tPhysicalMemory::resetPlacement();
    map.map(block, 0, kPages * 4096, kDMADeviceToHost, tStatusRef::of(status));
    map.rewind();
    while (map.hasMoreSegments()) segments.push_back(map.nextSegment());
    map.rewind();
  }
  tStatus2 status;
  tDMAMemoryAllocator allocator{tDMAMemoryAllocator::kAll};
  tDMAMemoryBlock block;
  tDirectDMAMap map{&allocator};
  std::vector<tDMASegment> segments;
};

// The baseline: entries straight into pages that exist, a link per page.
struct tHandWrittenList {
  tHandWrittenList(uint32_t pageSize, size_t entries)
      : pageSize(pageSize), perPage((pageSize - kSGLHeaderBytes) / kSGLEntryBytes),
        pages((entries + perPage - 1) / perPage + 1), memory(pages * pageSize) {}

  void build(const std::vector<tDMASegment>& segments) {
    uint8_t* base = memory.data();
    size_t page = 0;
    uint32_t used = kSGLHeaderBytes;
    std::vector<uint32_t>& counts = usedBytes;
    counts.assign(pages, kSGLHeaderBytes);
    for (const tDMASegment& s : segments) {
      if (used + kSGLEntryBytes > pageSize) {
        counts[page++] = used;
        used = kSGLHeaderBytes;
      }
      tLintelSGL::storeEntry(base + page * pageSize + used, static_cast<uint32_t>(s.length), 0, s.address);
      used += kSGLEntryBytes;
    }
    counts[page] = used;
    size_t last = page;
    for (size_t p = 0; p <= last; ++p) {
      size_t next = p == last ? 0 : p + 1;
      tLintelSGL::storeEntry(base + p * pageSize, counts[next], 0, 0x100000 + next * pageSize);
    }
    benchmark::DoNotOptimize(base);
    benchmark::ClobberMemory();
  }

  uint32_t pageSize;
  size_t perPage;
  size_t pages;
  std::vector<uint8_t> memory;
  std::vector<uint32_t> usedBytes;
};

void run(benchmark::State& state, bool mapInside) {
  uint32_t pageSize = static_cast<uint32_t>(state.range(0));
  tScatteredBuffer buffer;
  tHandWrittenList baseline(pageSize, buffer.segments.size());
  tLintelSGL list;
  tStatus2 status;
  list.initialize(&buffer.allocator, pageSize, status);
  double listNs = 0;
  double loopNs = 0;
  double allocNs = 0;
  // The rebuild's allocations, counted from a first build.
  list.reset();
  buffer.map.rewind();
  list.addDMAMap(buffer.map, status);
  list.finalize(status);
  // Link records come 32 to a block, and reset keeps the first page's
  // block: a rebuild allocates a block per 32 pages beyond its first 32.
  constexpr uint64_t kLinksPerBlock = 32;
  uint64_t links = list.getPageCount() > kLinksPerBlock
                       ? (list.getPageCount() - 1) / kLinksPerBlock
                       : 0;
  uint64_t chunks = (list.getPageCount() * pageSize + 4095) / 4096 - 1;
  if (pageSize < 4096) chunks = (list.getPageCount() + 4096 / pageSize - 1) / (4096 / pageSize) - 1;
  for (auto _ : state) {
    auto t0 = tClock::now();
    list.reset();
    if (mapInside) buffer.map.map(buffer.block, 0, kPages * 4096, kDMADeviceToHost, tStatusRef::of(status));
    buffer.map.rewind();
    list.addDMAMap(buffer.map, status);
    list.finalize(status);
    auto t1 = tClock::now();
    baseline.build(buffer.segments);
    auto t2 = tClock::now();
    for (uint64_t k = 0; k < links; ++k) {
      void* link = ExAllocatePoolWithTag(NonPagedPoolNx, kLinksPerBlock * sizeof(tLintelSGLChunkyLink) + 16,
                                         makePoolTag("ahob"));
      benchmark::DoNotOptimize(link);
      ExFreePoolWithTag(link, makePoolTag("ahob"));
    }
    for (uint64_t k = 0; k < chunks; ++k) {
      tDMAMemoryChunk chunk(&buffer.allocator, pageSize, status);
      benchmark::DoNotOptimize(chunk.getSystemAddress());
    }
    auto t3 = tClock::now();
    listNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    loopNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    allocNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  if (status.isFatal() || buffer.status.isFatal()) state.SkipWithError("building the list failed");
  double runs = static_cast<double>(state.iterations()) * kPages;
  state.counters["list_ns_per_page"] = listNs / runs;
  state.counters["loop_ns_per_page"] = loopNs / runs;
  state.counters["ratio"] = loopNs > 0 ? listNs / loopNs : 0;
  state.counters["alloc_ns_per_page"] = allocNs / runs;
  state.counters["own_ratio"] = loopNs > 0 ? (listNs - allocNs) / loopNs : 0;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPages));
}

void SGLBuild(benchmark::State& state) { run(state, false); }
void SGLMapAndBuild(benchmark::State& state) { run(state, true); }

BENCHMARK(SGLBuild)->Arg(512)->Arg(4096);
BENCHMARK(SGLMapAndBuild)->Arg(512)->Arg(4096);

}  // namespace
