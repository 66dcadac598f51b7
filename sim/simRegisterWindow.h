// A simulated register window: a range of addresses that a register bus can
// be built over, whose loads and stores the kernel's register access calls
// hand to this object instead of memory.
//
// Each offset has a read plane (what the hardware shows) and a write plane
// (what was last written): writing a register does not change what it reads
// back, as with split read and write views. Strobe offsets log their writes
// without storing them. Every access lands in a log with its exact width.
// Board behaviour is added per offset with read and write hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <unordered_map>
#include <vector>

#include "kernel/registers.h"

namespace nSim {

class tSimRegisterWindow final : public nPlatformHarness::iSimulatedRegisterWindow {
 public:
  struct tAccess {
    bool write;
    uint32_t offset;
    uint32_t width;  // bytes: 1, 2, 4 or 8
    uint64_t value;
    bool operator==(const tAccess&) const = default;
    // W32@0x1c=0xff: how a test failure shows an access.
    friend std::ostream& operator<<(std::ostream& out, const tAccess& access) {
      return out << (access.write ? "W" : "R") << access.width * 8 << "@0x" << std::hex << access.offset << "=0x"
                 << access.value << std::dec;
    }
  };
  // A read hook gives the value a read returns; a write hook sees every
  // write (after it was logged and stored) and may change the read plane.
  using tReadHook = std::function<uint64_t(tSimRegisterWindow& window, uint32_t offset, uint32_t width)>;
  using tWriteHook =
      std::function<void(tSimRegisterWindow& window, uint32_t offset, uint32_t width, uint64_t value)>;

  // Registers the window with the register access calls; it stays
  // registered until destroyed.
  explicit tSimRegisterWindow(size_t size);
  ~tSimRegisterWindow();
  tSimRegisterWindow(const tSimRegisterWindow&) = delete;
  tSimRegisterWindow& operator=(const tSimRegisterWindow&) = delete;

  // Where a bus over this window is to be mapped.
  volatile void* base() const { return _mapped.get(); }
  size_t size() const { return _size; }

  // The planes, little-endian over the bytes of [offset, offset + width).
  void setReadValue(uint32_t offset, uint32_t width, uint64_t value);
  uint64_t readValue(uint32_t offset, uint32_t width) const;
  uint64_t writtenValue(uint32_t offset, uint32_t width) const;

  // Writes at this offset are logged and passed to the hooks, never stored.
  void setStrobe(uint32_t offset);
  // Writes at this offset are also stored in the read plane: a register
  // that reads back what was written.
  void setEcho(uint32_t offset);
  void setEchoAll(bool on);
  void onRead(uint32_t offset, tReadHook hook);
  void onWrite(uint32_t offset, tWriteHook hook);

  // The log, in access order.
  std::vector<tAccess> log() const;
  std::vector<tAccess> writes() const;
  std::vector<uint64_t> writesAt(uint32_t offset) const;
  size_t readsAt(uint32_t offset) const;
  size_t accessCount() const;
  void clearLog();

  // iSimulatedRegisterWindow
  uint64_t readRegister(uint32_t offset, uint32_t width) override;
  void writeRegister(uint32_t offset, uint32_t width, uint64_t value) override;

 private:
  static uint64_t load(const std::vector<uint8_t>& plane, uint32_t offset, uint32_t width);
  static void store(std::vector<uint8_t>& plane, uint32_t offset, uint32_t width, uint64_t value);

  size_t _size;
  std::unique_ptr<uint8_t[]> _mapped;
  std::vector<uint8_t> _readPlane;
  std::vector<uint8_t> _writePlane;
  std::set<uint32_t> _strobes;
  std::set<uint32_t> _echoes;
  bool _echoAll = false;
  std::unordered_map<uint32_t, tReadHook> _readHooks;
  std::unordered_map<uint32_t, tWriteHook> _writeHooks;
  std::vector<tAccess> _log;
  mutable std::recursive_mutex _lock;
  bool _registered = false;
};

}  // namespace nSim
