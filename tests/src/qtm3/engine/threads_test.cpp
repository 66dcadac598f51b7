// One map shared by two threads, each of which configures it and flushes it
// under the bus's spin lock, one through the lock guard and one through
// runUnderLock. The map itself never locks: what keeps a configuration whole
// is the lock alone, so without it the stamps of the two threads would mix
// (and a thread sanitizer would report the soft copies and dirty bytes).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tAO.h"

namespace {

// The writable soft-copied registers of the AO block.
constexpr uint32_t kAOWritable[] = {26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 39, 40, 41, 42, 44, 45, 46};
constexpr uint32_t kRounds = 400;

class SharedMap : public testing::Test {
 protected:
  // Plain memory, as the module's own simulated boards use: the map stores
  // into it directly, with nothing between the threads but the bus's lock.
  std::unique_ptr<uint8_t[]> memory{new uint8_t[tAO::kWindowSize]()};
  tStatus2 status;
  tMemoryMappedRegisterBus bus{memory.get(), tAO::kWindowSize, 0x58, &status};
  tAO map{&bus, &status};

  uint64_t stored(const tMapRegister& reg) const {
    uint64_t value = 0;
    for (uint32_t i = 0; i < reg.width() / 8; ++i) value |= uint64_t{memory[reg.offset() + i]} << (8 * i);
    return value;
  }

  // Every writable register := stamp, then one flush; true when, still
  // under the lock, every register was written with it and is clean.
  bool configure(uint8_t stamp, tStatus2* local) {
    for (uint32_t id : kAOWritable) map.registerById(id)->setField(0, stamp, local);
    map.flushAll(local);
    bool whole = true;
    for (uint32_t id : kAOWritable) {
      const tMapRegister& reg = *map.registerById(id);
      whole = whole && reg.softValue() == stamp && stored(reg) == stamp && map.dirtyByte(id) == 0;
    }
    return whole;
  }
};

// The two threads' stamps never meet: 0x01..0x7F and 0x81..0xFF, each of
// which fits every register of the block.
uint8_t stampOf(uint32_t thread, uint32_t round) { return static_cast<uint8_t>(0x80 * thread + 1 + round % 0x7F); }

// The configuration as an operation for runUnderLock.
template <class tConfigureFn>
class tConfigure final : public iRegisterBusOperation {
 public:
  explicit tConfigure(tConfigureFn configure) : _configure(configure) {}
  void run(tStatus2* status) override { whole = _configure(stamp, status); }
  uint8_t stamp = 0;
  bool whole = false;

 private:
  tConfigureFn _configure;
};

TEST_F(SharedMap, TwoThreadsFlushingUnderTheBusLockEachWriteAWholeConfiguration) {
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_TRUE(bus.hasLock());
  std::atomic<uint32_t> brokenGuarded{0}, brokenRun{0}, failed{0};
  std::atomic<bool> go{false};

  std::thread guarded([&] {
    while (!go.load()) std::this_thread::yield();
    for (uint32_t round = 0; round < kRounds; ++round) {
      tStatus2 local;
      tRegisterBusLock lock(bus, &local);
      if (!lock.held() || !configure(stampOf(0, round), &local)) brokenGuarded.fetch_add(1);
      if (local.isFatal()) failed.fetch_add(1);
    }
  });
  std::thread underLock([&] {
    while (!go.load()) std::this_thread::yield();
    tConfigure operation([this](uint8_t stamp, tStatus2* local) { return configure(stamp, local); });
    for (uint32_t round = 0; round < kRounds; ++round) {
      tStatus2 local;
      operation.stamp = stampOf(1, round);
      operation.whole = false;
      bus.runUnderLock(operation, &local);
      if (!operation.whole) brokenRun.fetch_add(1);
      if (local.isFatal()) failed.fetch_add(1);
    }
  });
  go.store(true);
  guarded.join();
  underLock.join();

  EXPECT_EQ(brokenGuarded.load(), 0u) << "flushes under the guard saw the other thread's values";
  EXPECT_EQ(brokenRun.load(), 0u) << "flushes under runUnderLock saw the other thread's values";
  EXPECT_EQ(failed.load(), 0u);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

  // The last configuration stands whole: one stamp in every soft copy and
  // every register of the window, nothing left dirty.
  uint64_t last = map.registerById(kAOWritable[0])->softValue();
  EXPECT_TRUE(last == stampOf(0, kRounds - 1) || last == stampOf(1, kRounds - 1));
  for (uint32_t id : kAOWritable) {
    SCOPED_TRACE(id);
    const tMapRegister& reg = *map.registerById(id);
    EXPECT_EQ(reg.softValue(), last);
    EXPECT_EQ(stored(reg), last);
    EXPECT_EQ(map.dirtyByte(id), 0);
  }
}

}  // namespace
