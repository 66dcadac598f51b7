// What every register-map test uses: the one place a map is built and
// attached, the access log and its entries, the two kinds of bus a map runs
// over (a memory-mapped bus over a simulated window, where a map loads and
// stores directly, and a recording bus that is not memory-mapped, where it
// calls the bus's operations), and the check of refused field values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hob/sync.h"
#include "qtm3/engine/registerBus.h"
#include "qtm3/engine/registerMap.h"
#include "simRegisterWindow.h"
#include "status/tStatus2.h"
#include "testkit/statusProbes.h"

namespace nMapTest {

using nTestStatus::fail;
using nTestStatus::fileOf;
using nTestStatus::lineOf;

using tAccess = nSim::tSimRegisterWindow::tAccess;
using tLog = std::vector<tAccess>;

inline tAccess wr(uint32_t offset, uint32_t width, uint64_t value) { return {true, offset, width, value}; }
inline tAccess rd(uint32_t offset, uint32_t width, uint64_t value) { return {false, offset, width, value}; }

// The accesses since the last call.
inline tLog takeLog(nSim::tSimRegisterWindow& window) {
  tLog log = window.log();
  window.clearLog();
  return log;
}

// All ones of a register `width` bits wide.
inline uint64_t ones(unsigned width) { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

// Every test builds and attaches its maps here and nowhere else, so that a
// change in how a map comes to its bus is a change of this one function.
template <class tMap>
std::unique_ptr<tMap> buildMap(iRegisterBus& bus, tStatus2* status) {
  return std::unique_ptr<tMap>(new tMap(&bus, status));
}

// A memory-mapped bus whose window is simulated: every access is logged.
// `at` places the bus that far into the window (a block at its place in the
// QTM3 window); offsets in the log are offsets in the whole window.
struct tSimulatedBus {
  explicit tSimulatedBus(size_t size, uint32_t readBack = 0, uint32_t at = 0)
      : window(size), bus(static_cast<volatile uint8_t*>(window.base()) + at, size - at, readBack, nullptr) {}
  nSim::tSimRegisterWindow window;
  tMemoryMappedRegisterBus bus;

  tLog take() { return takeLog(window); }
};

// A bus that is not the memory-mapped one: the maps then call its virtual
// operations. It logs like a simulated window (reads answer a read plane
// that writes do not change), can make its writes fail as a bus that
// reports errors would, and reports the window size it is given.
class tRecordingBus final : public iRegisterBus {
 public:
  explicit tRecordingBus(uint64_t size = kUnknownWindowSize, uint32_t readBackOffset = 0)
      : _size(size), _readBackOffset(readBackOffset) {}

  int32_t failWritesWith = 0;
  tLog log;

  void setReadValue(uint32_t offset, uint32_t width, uint64_t value) {
    for (uint32_t i = 0; i < width; ++i) _readPlane[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }

  uint8_t read8(uint32_t offset, tStatus2*) override { return static_cast<uint8_t>(loggedRead(offset, 1)); }
  uint16_t read16(uint32_t offset, tStatus2*) override { return static_cast<uint16_t>(loggedRead(offset, 2)); }
  uint32_t read32(uint32_t offset, tStatus2*) override { return static_cast<uint32_t>(loggedRead(offset, 4)); }
  uint64_t read64(uint32_t offset, tStatus2*) override { return loggedRead(offset, 8); }
  void write8(uint32_t offset, uint8_t value, tStatus2* status) override { loggedWrite(offset, 1, value, status); }
  void write16(uint32_t offset, uint16_t value, tStatus2* status) override { loggedWrite(offset, 2, value, status); }
  void write32(uint32_t offset, uint32_t value, tStatus2* status) override { loggedWrite(offset, 4, value, status); }
  void write64(uint32_t offset, uint64_t value, tStatus2* status) override { loggedWrite(offset, 8, value, status); }
  void runUnderLock(iRegisterBusOperation& operation, tStatus2* status) override {
    if (status == nullptr || !status->isFatal()) operation.run(status);
  }
  uint32_t acquire(tStatus2* status) override { return status == nullptr || !status->isFatal() ? 1 : 0; }
  void release(tStatus2*) override {}
  uint32_t readBack(tStatus2*) override { return static_cast<uint32_t>(loggedRead(_readBackOffset, 4)); }
  uint64_t windowSize() const override { return _size; }

  // The accesses since the last call.
  tLog take() {
    tLog taken;
    taken.swap(log);
    return taken;
  }

 private:
  uint64_t loggedRead(uint32_t offset, uint32_t width) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
      auto byte = _readPlane.find(offset + i);
      if (byte != _readPlane.end()) value |= uint64_t{byte->second} << (8 * i);
    }
    log.push_back({false, offset, width, value});
    return value;
  }
  void loggedWrite(uint32_t offset, uint32_t width, uint64_t value, tStatus2* status) {
    log.push_back({true, offset, width, value});
    if (failWritesWith != 0 && status != nullptr) status->setCode(failWritesWith, "bus", "recordingbus", 1);
  }

  uint64_t _size;
  uint32_t _readBackOffset;
  std::map<uint32_t, uint8_t> _readPlane;
};

// What a register without a soft copy refuses, whatever its kind: flush and
// setField with kErrRegisterNotWritable, refresh and getField with kErrRegisterNotReadable (getField answering
// 0xDEADBEEF).
inline void expectNoSoftCopyRefusals(tMapRegister& reg) {
  tStatus2 a, b, c, d;
  reg.flush(&a, true);
  reg.setField(0, 0, &b);
  reg.refresh(&c);
  EXPECT_EQ(reg.getField(0, &d), 0xDEADBEEFu);
  EXPECT_EQ(a.getCode(), -50012);
  EXPECT_EQ(b.getCode(), -50012);
  EXPECT_EQ(c.getCode(), -50009);
  EXPECT_EQ(d.getCode(), -50009);
}

// A stand-in for a register group's lock that notes when it is closed.
class tRecordingSync final : public iSync {
 public:
  tRecordingSync(std::vector<uint32_t>& closed, uint32_t number) : _closed(closed), _number(number) {}
  ~tRecordingSync() override { _closed.push_back(_number); }
  void acquire() override {}
  void release() override {}
  void signal() override {}
  int32_t wait(uint32_t) override { return 0; }
  void reset() override {}

 private:
  std::vector<uint32_t>& _closed;
  uint32_t _number;
};

// Replaces the locks of the map's groups (closing the real ones) by
// recording ones that note their group number into `closed`.
inline void recordClosing(std::vector<uint32_t>& closed, tRegisterMap& map) {
  for (uint32_t g = 0; map.group(g) != nullptr; ++g) {
    tRegisterGroup& group = *map.group(g);
    if (group.sync != nullptr) syncClose(group.sync);
    group.sync = new tRecordingSync(closed, group.number);
  }
}

// Destroys the map with recording locks in place of its groups' and answers
// the group numbers in the order it closed them.
template <class tMap>
std::vector<uint32_t> closingOrderOf(std::unique_ptr<tMap> map) {
  std::vector<uint32_t> closed;
  recordClosing(closed, *map);
  map.reset();
  return closed;
}

// A value setField must refuse, and the code it refuses it with.
struct tFieldRule {
  const char* what;
  uint32_t id;
  uint32_t field;
  uint32_t value;
  int32_t code;
};

// Each rule against the register of its id: the code, raised under `file`
// where one is given, and the soft copy and dirty byte as they were.
inline void expectFieldRules(tRegisterMap& map, const std::vector<tFieldRule>& rules, const char* file = nullptr) {
  for (const tFieldRule& rule : rules) {
    SCOPED_TRACE(rule.what);
    tMapRegister* reg = map.registerById(rule.id);
    ASSERT_NE(reg, nullptr);
    uint64_t soft = reg->softValue();
    uint8_t dirty = map.dirtyByte(rule.id);
    tStatus2 local;
    reg->setField(rule.field, rule.value, &local);
    EXPECT_EQ(local.getCode(), rule.code);
    if (file != nullptr) {
      EXPECT_EQ(fileOf(local), file);
    }
    EXPECT_EQ(reg->softValue(), soft);
    EXPECT_EQ(map.dirtyByte(rule.id), dirty);
  }
}

}  // namespace nMapTest
