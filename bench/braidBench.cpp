// Building and parsing Braid requests against memcpy of the same bytes: the
// poly-write of 8 AO channels (u32 array of values, u16 array of DAC ids)
// and a request carrying a 4 KiB u32 array. Build is header, payload and
// seal into a message buffer; parse is reading the payload's arrays back
// into the module's vectors.
//
// Each Braid benchmark also times memcpy of the message's bytes for the same
// number of iterations right after its own loop and reports
// of_memcpy = time(memcpy) / time(Braid): the share of memcpy's throughput
// the encoding reaches (1 would be as fast as copying). BuildThenParse does
// both to the same message in one iteration; its target is at least 0.25. The Memcpy/N rows
// are the same baseline on their own. Build with CMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"

namespace {

using tClock = std::chrono::steady_clock;

struct tRequest {
  tU32Vector values;
  tU16Vector ids;
  size_t payloadSize = 0;
};

void polyWrite(tRequest& r, size_t channels) {
  for (size_t i = 0; i < channels; ++i) {
    r.values.push_back(static_cast<uint32_t>(0x8000 + 97 * i));
    r.ids.push_back(static_cast<uint16_t>(i));
  }
  r.payloadSize = nBraidEncoding::u32Array(channels) + nBraidEncoding::u16Array(channels);
}

void bulk(tRequest& r, size_t words) {
  for (size_t i = 0; i < words; ++i) r.values.push_back(static_cast<uint32_t>(i * 2654435761u));
  r.payloadSize = nBraidEncoding::u32Array(words);
}

size_t messageBytes(const tRequest& r) { return (8 + r.payloadSize + 3) & ~size_t{3}; }

void buildOnce(const tRequest& r, std::vector<uint8_t>& buffer, tStatus2& status) {
  nVQBXL100::tMessage message(buffer.data(), buffer.size(), 8 + r.payloadSize);
  if (r.ids.size() != 0) {
    tAO_DAC::tWriteSeveralArguments arguments = tAO_DAC::writeSeveralArguments(r.values, r.ids);
    writeRequest(message, arguments.request(nBraidClass::kAO_DAC, nBraidMethod::kAO_DACWriteSeveral), 0, status);
  } else {
    tBraidArguments<tU32ArrayArgument> arguments(arrayOf(r.values));
    writeRequest(message, arguments.request(nBraidClass::kOutputFIFO, 10), 1, status);
  }
}

// memcpy of `bytes` for `iterations`, in nanoseconds.
double memcpyNanoseconds(size_t bytes, uint64_t iterations) {
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  auto start = tClock::now();
  for (uint64_t i = 0; i < iterations; ++i) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(tClock::now() - start).count();
}

void report(benchmark::State& state, size_t bytes, tClock::time_point start) {
  double braid = std::chrono::duration<double, std::nano>(tClock::now() - start).count();
  double copy = memcpyNanoseconds(bytes, state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["of_memcpy"] = braid > 0 ? copy / braid : 0;
}

void Build(benchmark::State& state, const tRequest& r) {
  std::vector<uint8_t> buffer(messageBytes(r));
  tStatus2 status;
  auto start = tClock::now();
  for (auto _ : state) {
    buildOnce(r, buffer, status);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  if (status.getCode() != 0) state.SkipWithError("build failed");
  report(state, buffer.size(), start);
}

// The payload's arrays read back into vectors that already have the room.
struct tParsed {
  explicit tParsed(const tRequest& r) {
    values.reserve(r.values.size());
    ids.reserve(r.ids.size());
  }
  void parse(const tRequest& r, const std::vector<uint8_t>& buffer, tStatus2& status) {
    tBraidDataReader reader(buffer.data() + 8, buffer.data() + 8 + r.payloadSize);
    reader.readU32Array(values, status);
    if (r.ids.size() != 0) reader.readU16Array(ids, status);
    benchmark::DoNotOptimize(values.begin());
    benchmark::DoNotOptimize(ids.begin());
    benchmark::ClobberMemory();
  }
  bool complete(const tRequest& r, const tStatus2& status) const {
    return status.getCode() == 0 && values.size() == r.values.size();
  }
  tU32Vector values;
  tU16Vector ids;
};

void Parse(benchmark::State& state, const tRequest& r) {
  std::vector<uint8_t> buffer(messageBytes(r));
  tStatus2 status;
  buildOnce(r, buffer, status);
  tParsed parsed(r);
  auto start = tClock::now();
  for (auto _ : state) parsed.parse(r, buffer, status);
  if (!parsed.complete(r, status)) state.SkipWithError("parse failed");
  report(state, buffer.size(), start);
}

// Built and then parsed, as a request goes out and its echo comes back:
// the two together against one memcpy of the message.
void BuildThenParse(benchmark::State& state, const tRequest& r) {
  std::vector<uint8_t> buffer(messageBytes(r));
  tStatus2 status;
  tParsed parsed(r);
  auto start = tClock::now();
  for (auto _ : state) {
    buildOnce(r, buffer, status);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    parsed.parse(r, buffer, status);
  }
  if (!parsed.complete(r, status)) state.SkipWithError("build or parse failed");
  report(state, buffer.size(), start);
}

template <void (*tMake)(tRequest&, size_t), size_t tCount, void (*tRun)(benchmark::State&, const tRequest&)>
void run(benchmark::State& state) {
  tRequest r;
  tMake(r, tCount);
  tRun(state, r);
}
void BuildPolyWrite8(benchmark::State& state) { run<polyWrite, 8, Build>(state); }
void ParsePolyWrite8(benchmark::State& state) { run<polyWrite, 8, Parse>(state); }
void BuildU32Array4KiB(benchmark::State& state) { run<bulk, 1024, Build>(state); }
void ParseU32Array4KiB(benchmark::State& state) { run<bulk, 1024, Parse>(state); }
BENCHMARK(BuildPolyWrite8);
BENCHMARK(ParsePolyWrite8);
void BuildThenParseU32Array4KiB(benchmark::State& state) { run<bulk, 1024, BuildThenParse>(state); }
BENCHMARK(BuildU32Array4KiB);
BENCHMARK(ParseU32Array4KiB);
BENCHMARK(BuildThenParseU32Array4KiB);

void Memcpy(benchmark::State& state) {
  size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
// The two message sizes above: 8 + 36 + 18 = 62 bytes (64 sent) and
// 8 + 4100 = 4108 bytes.
BENCHMARK(Memcpy)->Arg(64)->Arg(4108);

}  // namespace
