// Fixtures of the register-map tests: a register bus over a simulated window,
// a bus whose writes fail on demand, and status checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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
      : window(size),
        bus(static_cast<volatile uint8_t*>(window.base()) + at, size - at, readBack, nullptr) {}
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
// operations. Writes can be made to fail, as a bus that reports errors would.
class tFailingBus final : public iRegisterBus {
 public:
  int32_t failWritesWith = 0;
  std::vector<tAccess> log;
  uint64_t readValue = 0;

  uint8_t read8(uint32_t offset, tStatus2* status) override { return static_cast<uint8_t>(read(offset, 1, status)); }
  uint16_t read16(uint32_t offset, tStatus2* status) override {
    return static_cast<uint16_t>(read(offset, 2, status));
  }
  uint32_t read32(uint32_t offset, tStatus2* status) override {
    return static_cast<uint32_t>(read(offset, 4, status));
  }
  uint64_t read64(uint32_t offset, tStatus2* status) override { return read(offset, 8, status); }
  void write8(uint32_t offset, uint8_t value, tStatus2* status) override { write(offset, 1, value, status); }
  void write16(uint32_t offset, uint16_t value, tStatus2* status) override { write(offset, 2, value, status); }
  void write32(uint32_t offset, uint32_t value, tStatus2* status) override { write(offset, 4, value, status); }
  void write64(uint32_t offset, uint64_t value, tStatus2* status) override { write(offset, 8, value, status); }
  void runUnderLock(iRegisterBusOperation& operation, tStatus2* status) override { operation.run(status); }
  uint32_t acquire(tStatus2*) override { return 1; }
  void release(tStatus2*) override {}
  uint32_t readBack(tStatus2*) override { return 0; }

 private:
  uint64_t read(uint32_t offset, uint32_t width, tStatus2*) {
    log.push_back({false, offset, width, readValue});
    return readValue;
  }
  void write(uint32_t offset, uint32_t width, uint64_t value, tStatus2* status) {
    log.push_back({true, offset, width, value});
    if (failWritesWith != 0 && status != nullptr) status->setCode(failWritesWith, "bus", "failingbus", 1);
  }
};

inline std::string fileOf(const tStatus2& status) {
  return status.getImplementation() != nullptr ? status.getImplementation()->getFile() : "";
}

// A status that already holds an error, as every operation may be handed.
inline void fail(tStatus2& status, int32_t code = -50150) { status.setCode(code, "vqtesslk", "earlier", 1); }

}  // namespace nRegmapTest

inline std::ostream& operator<<(std::ostream& out, const nSim::tSimRegisterWindow::tAccess& access) {
  return out << (access.write ? "W" : "R") << access.width * 8 << "@0x" << std::hex << access.offset << "=0x"
             << access.value << std::dec;
}
