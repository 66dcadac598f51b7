// The register bus and the register-access seam under it.
#include <gtest/gtest.h>

#include <cstring>

#include "harness/faults.h"
#include "kernel/spinlock.h"
#include "regmapTestSupport.h"
#include "support/status.h"
#include "testkit/sweep.h"

using namespace nRegmapTest;

namespace {

// The four writes sit at offsets aligned to their width and together fill bytes 1 to 15, so one
// comparison checks place, width and byte order at once. The order is little-endian: 0x12345678 at
// offset 4 is stored as 78 56 34 12. Byte 0 must stay zero, which shows that the 8-bit write at 1
// does not spill.
TEST(RegisterBus, APlainMemoryWindowIsLoadedAndStoredDirectly) {
  alignas(8) uint8_t memory[64] = {};
  tStatus2 status;
  tMemoryMappedRegisterBus bus(memory, sizeof memory, 0x10, &status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(bus.directWindow(), memory);
  bus.write8(1, 0xAB, nullptr);
  bus.write16(2, 0xCDEF, nullptr);
  bus.write32(4, 0x12345678, nullptr);
  bus.write64(8, 0x1122334455667788ull, nullptr);
  const uint8_t expected[16] = {0, 0xAB, 0xEF, 0xCD, 0x78, 0x56, 0x34, 0x12,
                                0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(std::memcmp(memory, expected, sizeof expected), 0);
  EXPECT_EQ(bus.read8(1, nullptr), 0xAB);
  EXPECT_EQ(bus.read16(2, nullptr), 0xCDEF);
  EXPECT_EQ(bus.read32(4, nullptr), 0x12345678u);
  EXPECT_EQ(bus.read64(8, nullptr), 0x1122334455667788ull);
  // The third constructor argument, 0x10, is the offset readBack loads. The bytes go in behind the
  // bus's back, so the 32-bit result 0x04030201 has to come from memory itself.
  std::memcpy(memory + 0x10, "\x01\x02\x03\x04", 4);
  EXPECT_EQ(bus.readBack(nullptr), 0x04030201u);
}

// A registered window takes every access with its exact width; the same bus
// over plain memory next to it is untouched by the model.
TEST(RegisterBus, ASimulatedWindowTakesItsAccesses) {
  // The first argument is the window's size and the second the offset readBack reads, which is why
  // the log below ends with a 4-byte read at 0x20.
  tSimulatedBus sim(0x40, 0x20);
  alignas(8) uint8_t memory[16] = {};
  tMemoryMappedRegisterBus plain(memory, sizeof memory, 0, nullptr);

  sim.window.setReadValue(0x20, 4, 0xFEEDF00D);
  // The strobe must be declared before the write to 0x08: it makes the model log that write
  // without storing it, so writtenValue stays 0 there while 0x02 keeps 0xBEEF.
  sim.window.setStrobe(0x08);
  sim.bus.write16(0x02, 0xBEEF, nullptr);
  sim.bus.write8(0x08, 0x5A, nullptr);
  plain.write32(0, 0x01020304, nullptr);
  EXPECT_EQ(sim.bus.read16(0x02, nullptr), 0) << "writing does not change what the hardware reads back";
  EXPECT_EQ(sim.bus.readBack(nullptr), 0xFEEDF00Du);
  // The log keeps reads and writes in one sequence, with widths in bytes. The write through the
  // plain bus must not appear in it.
  EXPECT_EQ(sim.window.log(), (std::vector<tAccess>{wr(0x02, 2, 0xBEEF), wr(0x08, 1, 0x5A), rd(0x02, 2, 0),
                                                    rd(0x20, 4, 0xFEEDF00D)}));
  EXPECT_EQ(sim.window.writtenValue(0x02, 2), 0xBEEFu);
  EXPECT_EQ(sim.window.writtenValue(0x08, 1), 0u) << "a strobe is logged, not stored";
  EXPECT_EQ(plain.read32(0, nullptr), 0x01020304u);
  EXPECT_EQ(memory[0], 0x04);

  uint32_t counter = 0;
  // What the handler returns is what the read yields, so two reads give 1 and 2. It holds a
  // reference to counter, so 0x10 must not be read once counter is gone.
  sim.window.onRead(0x10, [&](nSim::tSimRegisterWindow&, uint32_t, uint32_t) { return ++counter; });
  // A write handler can change what another register reads back: writing 21 to 0x14 makes 0x18
  // read 42.
  sim.window.onWrite(0x14, [](nSim::tSimRegisterWindow& w, uint32_t, uint32_t, uint64_t value) {
    w.setReadValue(0x18, 4, value * 2);
  });
  sim.bus.write32(0x14, 21, nullptr);
  EXPECT_EQ(sim.bus.read32(0x10, nullptr), 1u);
  EXPECT_EQ(sim.bus.read32(0x10, nullptr), 2u);
  EXPECT_EQ(sim.bus.read32(0x18, nullptr), 42u);
}

// An access by width reaches the bus's operation of that width, on both
// kinds of bus; a bus that cannot tell its window's size says so.
TEST(RegisterBus, AnAccessByWidthTakesTheOperationOfThatWidth) {
  tSimulatedBus sim(0x20);
  tRecordingBus recording;
  EXPECT_EQ(sim.bus.windowSize(), 0x20u);
  EXPECT_EQ(recording.windowSize(), iRegisterBus::kUnknownWindowSize);
  for (iRegisterBus* bus : {static_cast<iRegisterBus*>(&sim.bus), static_cast<iRegisterBus*>(&recording)}) {
    // The same 64-bit value goes in at each width and is cut to its low bits: width 8 passes 0x88,
    // width 16 passes 0x7788. Widths are given in bits here but logged in bytes.
    bus->write(8, 0x01, 0x1122334455667788ull, nullptr);
    bus->write(16, 0x02, 0x1122334455667788ull, nullptr);
    bus->write(32, 0x04, 0x1122334455667788ull, nullptr);
    bus->write(64, 0x08, 0x1122334455667788ull, nullptr);
    for (unsigned width : {8u, 16u, 32u, 64u}) bus->read(width, 0x10, nullptr);
  }
  const std::vector<tAccess> expected = {wr(0x01, 1, 0x88), wr(0x02, 2, 0x7788), wr(0x04, 4, 0x55667788),
                                         wr(0x08, 8, 0x1122334455667788ull), rd(0x10, 1, 0), rd(0x10, 2, 0),
                                         rd(0x10, 4, 0), rd(0x10, 8, 0)};
  EXPECT_EQ(sim.take(), expected);
  EXPECT_EQ(recording.take(), expected);
}

// Stands in for work done under the bus lock. It notes the IRQL it ran at and counts its runs, a
// failing run included, because the count rises before the status is set.
class tCountingOperation final : public iRegisterBusOperation {
 public:
  void run(tStatus2* status) override {
    irql = KeGetCurrentIrql();
    ++runs;
    if (failWith != 0) setStatus(*status, failWith, "operation", 1);
  }
  // Starts at the level without the lock, so finding DISPATCH_LEVEL later proves that run() stored
  // it.
  KIRQL irql = PASSIVE_LEVEL;
  int runs = 0;
  int32_t failWith = 0;
};

TEST(RegisterBus, TheSpinLockRaisesToDispatchAndAlwaysComesBack) {
  alignas(8) uint8_t memory[16] = {};
  tStatus2 status;
  tMemoryMappedRegisterBus bus(memory, sizeof memory, 0, &status);
  ASSERT_TRUE(bus.hasLock());

  // The result is 1 when the lock was taken and 0 when it was not; only a 1 is to be paired with
  // release.
  EXPECT_EQ(bus.acquire(&status), 1u);
  EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
  bus.release(&status);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

  tCountingOperation op;
  bus.runUnderLock(op, &status);
  EXPECT_EQ(op.runs, 1);
  EXPECT_EQ(op.irql, DISPATCH_LEVEL);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

  op.failWith = -50150;
  // This call enters with a clean status, so the operation runs and fails. The next one enters
  // with -50150 still set and is skipped, which leaves the count at 2: one success and one
  // failure.
  bus.runUnderLock(op, &status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL) << "a failing operation leaves the lock released";
  bus.runUnderLock(op, &status);
  EXPECT_EQ(op.runs, 2) << "nothing runs on a failed status";
  EXPECT_EQ(bus.acquire(&status), 0u);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

  // The guard releases on a fresh status and merges it afterwards.
  tStatus2 guarded;
  {
    // The guard takes the lock while the status is still clean. The inner block ends its life
    // before the IRQL is checked, and the error set inside must still be there afterwards.
    tRegisterBusLock lock(bus, &guarded);
    EXPECT_TRUE(lock.held());
    setStatus(guarded, -50003, "inside", 1);
  }
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  EXPECT_EQ(guarded.getCode(), -50003);
}

TEST(RegisterBus, WithoutItsLockRecordTheBusReportsAndRefusesTheLock) {
  using nPlatformHarness::poolTag;
  using nPlatformHarness::tAllocationFaults;
  alignas(8) uint8_t memory[16] = {};
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    tMemoryMappedRegisterBus bus(memory, sizeof memory, 0, &status);
    // A run in which no allocation was made to fail has a complete bus, so it expects a clean
    // status and stops before the checks for the missing lock.
    if (!tAllocationFaults::fired()) {
      EXPECT_EQ(status.getCode(), 0);
      return;
    }
    EXPECT_EQ(status.getCode(), -52000);
    EXPECT_EQ(fileOf(status), "quarks/memory");
    EXPECT_FALSE(bus.hasLock());
    // A fresh status is needed because acquire also answers 0 on one that has already failed. With
    // a clean one, -50004 can only come from the missing lock.
    tStatus2 other;
    EXPECT_EQ(bus.acquire(&other), 0u);
    EXPECT_EQ(other.getCode(), -50004);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    bus.write32(0, 7, nullptr);  // the accesses still work
    EXPECT_EQ(memory[0], 7);
  }, poolTag("ahob"));
}

}  // namespace
