// One 8-channel AO sample set on a USB board through the poly-write path
// (eight remote channels collect their values, the last one sends them in
// one request) against a bare call of the same request (the prebuilt value
// and id arrays straight to tAO_DAC::writeSeveral), both through the real
// transport to the in-process simulated board.
//
// PolyWriteSet reports per_set_ns and over_bare = time(poly-write) /
// time(bare call), timed back to back in the same run; the target is at most
// 1.3. Build with CMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "braid/ao/tBraidQTM3AO_DACPrimitive.h"
#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braiddevice/simBraidBoard.h"
#include "braidtransport/transport.h"

namespace {

using tClock = std::chrono::steady_clock;
constexpr uint32_t kChannels = 8;
// The board keeps a log of every exchange; it is emptied this often.
constexpr uint64_t kLogEvery = 512;

struct tRemoteAO {
  tRemoteAO() {
    ao = {kChannels, 0, 0, 2, nullptr};
    bus.kind = kBusKindUSB;
    caps.aoCaps = &ao;
    caps.bus = &bus;
    transport = nVQBXL100::tBraidTransport::create(board, {}, status);
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t transferIds[] = {1, 2, 3, 4};
    pool->initialize(transferIds, 4, -88710, status);
    for (uint32_t c = 0; c < kChannels; ++c)
      dacs.emplace_back(new nVQTESSP100::tBraidQTM3AO_DACPrimitive(&transport->messageDispatcher(), pool, &caps, c,
                                                                   status));
    bare = nVQBXL100::tBTIDReserverFactory::create(status);
    bare->attach(pool, status);
    for (uint32_t c = 0; c < kChannels; ++c) {
      samples[c] = static_cast<uint16_t>(0x1000 + 97 * c);
      prebuiltValues.push_back(samples[c]);
      prebuiltIds.push_back(static_cast<uint16_t>(c));
    }
    values.reserve(kChannels);
    ids.reserve(kChannels);
  }
  ~tRemoteAO() {
    dacs.clear();
    nVQBXL100::tBTIDReserverFactory::destroy(bare);
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
    nVQBXL100::tBraidTransport::destroy(transport);
  }

  void polyWrite() {
    values.clear();
    ids.clear();
    for (uint32_t c = 0; c < kChannels; ++c) dacs[c]->collect(&samples[c], values, ids, status);
    dacs[kChannels - 1]->send(values, ids, status);
  }
  void bareCall() { tAO_DAC::writeSeveral(bare, &transport->messageDispatcher(), prebuiltValues, prebuiltIds, status); }

  tStatus2 status;
  nSim::tSimBraidBoard board;
  tAOCaps ao{};
  tBusDescriptor bus{};
  tProductCapsRecord caps{};
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
  nVQBXL100::iBTIDReserver* bare = nullptr;
  std::vector<std::unique_ptr<nVQTESSP100::tBraidQTM3AO_DACPrimitive>> dacs;
  uint16_t samples[kChannels] = {};
  tU32Vector prebuiltValues;
  tU16Vector prebuiltIds;
  tVector<uint32_t> values;
  tVector<uint16_t> ids;
};

template <class tStep>
double timeSets(tRemoteAO& rig, uint64_t sets, tStep step) {
  double total = 0;
  for (uint64_t done = 0; done < sets;) {
    const uint64_t run = sets - done < kLogEvery ? sets - done : kLogEvery;
    const auto start = tClock::now();
    for (uint64_t i = 0; i < run; ++i) step();
    total += std::chrono::duration<double, std::nano>(tClock::now() - start).count();
    rig.board.clearLog();
    done += run;
  }
  return total;
}

void PolyWriteSet(benchmark::State& state) {
  tRemoteAO rig;
  uint64_t sets = 0;
  for (auto _ : state) {
    rig.polyWrite();
    if (++sets % kLogEvery == 0) {
      state.PauseTiming();
      rig.board.clearLog();
      state.ResumeTiming();
    }
  }
  rig.board.clearLog();
  // The ratio from two timed runs of the same length, one after the other.
  const double poly = timeSets(rig, sets, [&] { rig.polyWrite(); });
  const double bare = timeSets(rig, sets, [&] { rig.bareCall(); });
  if (rig.status.getCode() < 0) state.SkipWithError("a remote call failed");
  state.counters["per_set_ns"] = sets != 0 ? poly / static_cast<double>(sets) : 0;
  state.counters["bare_ns"] = sets != 0 ? bare / static_cast<double>(sets) : 0;
  state.counters["over_bare"] = bare > 0 ? poly / bare : 0;
}
BENCHMARK(PolyWriteSet)->Unit(benchmark::kMicrosecond);

void BareWriteSeveral(benchmark::State& state) {
  tRemoteAO rig;
  uint64_t sets = 0;
  for (auto _ : state) {
    rig.bareCall();
    if (++sets % kLogEvery == 0) {
      state.PauseTiming();
      rig.board.clearLog();
      state.ResumeTiming();
    }
  }
  if (rig.status.getCode() < 0) state.SkipWithError("a remote call failed");
}
BENCHMARK(BareWriteSeveral)->Unit(benchmark::kMicrosecond);

}  // namespace
