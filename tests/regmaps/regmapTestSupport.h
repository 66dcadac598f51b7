// Fixtures of the register-map tests: the two paths a register access can
// take (a memory-mapped bus over a simulated window, where a map loads and
// stores directly, and a recording bus that is not memory-mapped, where it
// calls the bus's operations), a map built over a simulated window, and
// status checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qtm3/registerBus.h"
#include "qtm3/registerMap.h"
#include "simRegisterWindow.h"
#include "status/tStatus2.h"

namespace nRegmapTest {

using tAccess = nSim::tSimRegisterWindow::tAccess;

inline tAccess wr(uint32_t offset, uint32_t width, uint64_t value) { return {true, offset, width, value}; }
inline tAccess rd(uint32_t offset, uint32_t width, uint64_t value) { return {false, offset, width, value}; }

// A memory-mapped bus whose window is simulated: every access is logged.
// `at` places the bus that far into the window (a block at its place in the
// QTM3 window); offsets in the log are offsets in the whole window.
struct tSimulatedBus {
  explicit tSimulatedBus(size_t size, uint32_t readBack = 0, uint32_t at = 0)
      : window(size), bus(static_cast<volatile uint8_t*>(window.base()) + at, size - at, readBack, nullptr) {}
  nSim::tSimRegisterWindow window;
  tMemoryMappedRegisterBus bus;

  // The accesses since the last call.
  std::vector<tAccess> take() {
    std::vector<tAccess> log = window.log();
    window.clearLog();
    return log;
  }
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
  std::vector<tAccess> log;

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

  std::vector<tAccess> take() {
    std::vector<tAccess> taken;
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

// The two paths of a register access, for suites that run over both: the
// same operations must make the same accesses on each.
enum class tBusPath { simulatedWindow, recordingBus };

inline std::string busPathName(const testing::TestParamInfo<tBusPath>& info) {
  return info.param == tBusPath::simulatedWindow ? "SimulatedWindow" : "RecordingBus";
}

// A window of `size` bytes behind one of the two paths.
class tBusOverWindow {
 public:
  tBusOverWindow(tBusPath path, size_t size, uint32_t readBack = 0) {
    if (path == tBusPath::simulatedWindow) {
      _simulated = std::make_unique<tSimulatedBus>(size, readBack);
    } else {
      _recording = std::make_unique<tRecordingBus>(size, readBack);
    }
  }

  iRegisterBus& bus() {
    return _simulated != nullptr ? static_cast<iRegisterBus&>(_simulated->bus) : *_recording;
  }
  // The accesses since the last call.
  std::vector<tAccess> take() { return _simulated != nullptr ? _simulated->take() : _recording->take(); }
  void setReadValue(uint32_t offset, uint32_t width, uint64_t value) {
    if (_simulated != nullptr) {
      _simulated->window.setReadValue(offset, width, value);
    } else {
      _recording->setReadValue(offset, width, value);
    }
  }

 private:
  std::unique_ptr<tSimulatedBus> _simulated;
  std::unique_ptr<tRecordingBus> _recording;
};

// A map built and initialised over a simulated window, by default one of
// exactly the map's size; `at` places the map's bus that far into a larger
// window (a block at its place in the QTM3 window).
template <class tMap>
class tMapFixture : public testing::Test {
 protected:
  explicit tMapFixture(uint32_t readBack = 0, size_t windowSize = tMap::kWindowSize, uint32_t at = 0)
      : sim(windowSize, readBack, at), map(&sim.bus, &status) {}

  std::vector<tAccess> take() { return sim.take(); }

  tSimulatedBus sim;
  tStatus2 status;
  tMap map;
};

inline std::string fileOf(const tStatus2& status) {
  return status.getImplementation() != nullptr ? status.getImplementation()->getFile() : "";
}

// A status that already holds an error, as every operation may be handed.
inline void fail(tStatus2& status, int32_t code = -50150) { status.setCode(code, "vqtesslk", "earlier", 1); }

}  // namespace nRegmapTest
