// The SPI engine behind the Lintel bridge's configuration ports: each port
// in SPI mode whose memory window is enabled turns every byte access of that
// window into one transaction with the device attached to the port.
//
//   window read:  command = port register 3 bits 16-23, address bits and
//                 data bits from port register 1 bits 16-21 and 24-30
//   window write: command = port register 3 bits 0-7, address bits and data
//                 bits from port register 2; the data is the byte written
//   address:      the port's device-offset register (0xE0 + 4 x port) plus
//                 the offset in the window, cut to the address bits
//
// The engine takes the registers as the bridge holds them at the moment of
// the access, so a store that forgets a flush talks to its device in the
// wrong format, as it would on a board. An access wider than a byte, or to
// a port that is not in SPI mode, is refused (counted; reads give all
// ones); a port without a device reads 0xFF. A port slot takes any device:
// the serial EEPROM and flash on port 0, a register device on port 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "simRegisterWindow.h"

namespace nSim {

struct tSpiTransaction {
  uint8_t port = 0;
  bool write = false;  // the write-side command of a window write, else a read
  uint8_t command = 0;
  uint32_t addressBits = 0;
  uint32_t address = 0;
  uint32_t dataBits = 0;
  // The whole format register of the access (register 2 for a write, 1 for
  // a read), for devices that look at more than the two counts.
  uint32_t format = 0;
  uint8_t data = 0;  // the byte a write sends
  uint8_t reply = 0;  // what a read returned (filled in the log)
};

class iSpiDevice {
 public:
  virtual ~iSpiDevice() = default;
  // One transaction; for a read, the byte the device sends back.
  virtual uint8_t transact(const tSpiTransaction& transaction) = 0;
};

class tSpiEngineModel {
 public:
  static constexpr uint32_t kPorts = 8;

  // Over the bridge's register window; the bridge model calls
  // windowRegisterWritten whenever a port's window register changes.
  explicit tSpiEngineModel(tSimRegisterWindow& window);
  tSpiEngineModel(const tSpiEngineModel&) = delete;
  tSpiEngineModel& operator=(const tSpiEngineModel&) = delete;

  // The device is not owned and must outlive the engine's use of it; null
  // empties the slot.
  void attachSpiDevice(uint8_t port, iSpiDevice* device);
  iSpiDevice* device(uint8_t port) const { return port < kPorts ? _devices[port] : nullptr; }

  void windowRegisterWritten(uint8_t port, uint32_t value);

  // Where a port's window lies now in the bridge window; size 0 when it is
  // not enabled.
  uint32_t windowStart(uint8_t port) const { return port < kPorts ? _start[port] : 0; }
  uint32_t windowSize(uint8_t port) const { return port < kPorts ? _size[port] : 0; }

  const std::vector<tSpiTransaction>& transactions() const { return _log; }
  void clearTransactions() { _log.clear(); }
  size_t refusedAccesses() const { return _refused; }

 private:
  int portAt(uint32_t offset) const;
  uint32_t portRegister(uint8_t port, uint32_t index) const;
  bool inSpiMode(uint8_t port) const;
  void hook(uint32_t start, uint32_t size);
  uint64_t read(tSimRegisterWindow& window, uint32_t offset, uint32_t width);
  void write(tSimRegisterWindow& window, uint32_t offset, uint32_t width, uint64_t value);

  tSimRegisterWindow& _window;
  iSpiDevice* _devices[kPorts] = {};
  uint32_t _start[kPorts] = {};
  uint32_t _size[kPorts] = {};
  std::set<uint32_t> _hooked;
  std::vector<tSpiTransaction> _log;
  size_t _refused = 0;
};

}  // namespace nSim
