// The CRC-16 of the stored structures over 2 KiB and 64 KiB, through tCRC
// (eight data bytes a step), against the hand-written byte-at-a-time table
// of the same function: each data byte and the zero byte after it, one
// table lookup each, every lookup waiting for the one before. Read the
// ratio as time(CrcByteTable/N) / time(CrcSliced/N); the target is at
// least 7. Build with CMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "primitives/eeprom/tCRC.h"
#include "status/tStatus2.h"

namespace {

// The table a driver writer would build for polynomial 0x8005, MSB first.
std::array<uint16_t, 256> byteTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    for (int step = 0; step < 8; ++step) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1;
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

[[gnu::noinline]] uint16_t byteTableCrc(const std::array<uint16_t, 256>& table, const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>(table[((crc >> 8) ^ data[i]) & 0xFF] ^ (crc << 8));
    crc = static_cast<uint16_t>(table[crc >> 8] ^ (crc << 8));
  }
  return crc;
}

std::vector<uint8_t> randomBytes(size_t n) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

void CrcByteTable(benchmark::State& state) {
  const std::array<uint16_t, 256> table = byteTable();
  const std::vector<uint8_t> data = randomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(byteTableCrc(table, data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(CrcByteTable)->Arg(2048)->Arg(65536);

void CrcSliced(benchmark::State& state) {
  const std::vector<uint8_t> data = randomBytes(static_cast<size_t>(state.range(0)));
  tStatus2 status;
  const uint16_t expected = byteTableCrc(byteTable(), data.data(), data.size());
  if (tCRC::of(data.data(), data.data() + data.size(), status) != expected) state.SkipWithError("CRCs differ");
  for (auto _ : state) benchmark::DoNotOptimize(tCRC::of(data.data(), data.data() + data.size(), status));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(CrcSliced)->Arg(2048)->Arg(65536);

}  // namespace
