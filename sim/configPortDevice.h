// A device behind one of the Lintel bridge's configuration ports. Once the
// port has a memory window, every access of the window is one transfer on
// the port: the bridge model hands it to the device attached to the port,
// with the command byte the port's register 3 holds for that direction
// (bits 16..23 for a read, bits 0..7 for a write), so a device can refuse
// a port that was not set up for it.
#pragma once

#include <cstdint>

namespace nSim {

class iSimConfigPortDevice {
 public:
  struct tTransfer {
    bool write;
    uint32_t offset;  // in the port's window
    uint32_t width;   // bytes
    uint64_t value;   // what a write carries
    uint8_t command;
  };

  // What a read answers; a write's answer is ignored.
  virtual uint64_t transfer(const tTransfer& transfer) = 0;

 protected:
  ~iSimConfigPortDevice() = default;
};

}  // namespace nSim
