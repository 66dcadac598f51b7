// The Lintel bridge's configuration ports: serial or parallel interfaces to
// the board's own devices (the EEPROM or serial flash on port 0, a register
// device on port 1 of some boards). Each port has a 16-byte register window
// in the bridge and can be given a memory window in the board's register
// space, a run of 256-byte pages between bridge offset 0x5000 and the start
// of the QTM3 engine, through which accesses become transfers on the port.
//
// One helper per board owns all of it: the configuration-port block map, a
// register bus per port with its five protocol maps, the page table of the
// window area, and a kernel mutex that serialises every operation.
#pragma once

#include <cstdint>

#include "qtm3/bridge/tBridgeBlock.h"
#include "qtm3/engine/registerBus.h"
#include "status/tStatus2.h"
#include "support/kernelMutexCell.h"
#include "support/moduleNew.h"

class tLintelConfigPort;
class tLintelConfigPortBitBanging;
class tLintelConfigPortSPI;
class tLintelConfigPortParallel;
class tLintelConfigPortI2C;
class tLintelConfigPortFPGA;

namespace nConfigPort {
inline constexpr uint32_t kPortCount = 0x18;         // bits 24..31
inline constexpr uint32_t kWindowRegisters = 0xC0;   // + 4 x port
inline constexpr uint32_t kDeviceOffsets = 0xE0;     // + 4 x port
inline constexpr uint32_t kBlockBase = 0x400;
inline constexpr uint32_t kBlockSize = 0x1FF;
inline constexpr uint32_t kBlockReadBack = 0x10;
inline constexpr uint32_t kPortRegisters = 0x580;    // + 16 x port
inline constexpr uint32_t kPortRegisterBytes = 16;
inline constexpr uint32_t kAreaStart = 0x5000;
inline constexpr uint32_t kPageBytes = 256;
inline constexpr uint32_t kWindowEnabled = 0x80;
// The bridge has window registers (0xC0..0xDC, 0xE0..0xFC) and presence and
// mode fields for eight ports.
inline constexpr uint32_t kMaxPorts = 8;
inline constexpr uint32_t kSpiMode = 4;
}  // namespace nConfigPort

class tConfigPortHelper : public tModuleObject {
 public:
  // A bridge that reports more than eight ports gets eight: the registers
  // past them belong to other parts of the bridge.
  tConfigPortHelper(volatile uint8_t* windowBase, const tBridgeBlock* bridge, uint32_t qtm3Offset, tStatus2& status);
  virtual ~tConfigPortHelper();
  tConfigPortHelper(const tConfigPortHelper&) = delete;
  tConfigPortHelper& operator=(const tConfigPortHelper&) = delete;

  tLintelConfigPortSPI* acquirePort(uint8_t port, tStatus2& status);
  void releasePort(uint8_t port, tStatus2& status);
  iRegisterBus* mapWindow(uint8_t port, uint32_t size, tStatus2& status, uint32_t lowestOffset = 0);
  void unmapWindow(uint8_t port, tStatus2& status);
  void writeWindowRegister(uint32_t deviceOffset, tStatus2& status);

  uint32_t portCount() const { return _portCount; }
  uint32_t reportedPortCount() const { return _reportedPortCount; }
  uint32_t areaStart() const { return _areaStart; }
  uint32_t areaEnd() const { return _areaEnd; }
  uint32_t pageCount() const { return _pageCount; }
  // 0 free, 1 part of a window; 0 beyond the table.
  uint32_t pageState(uint32_t page) const { return page < _pageCount && _pages != nullptr ? _pages[page] : 0; }
  bool isAcquired(uint8_t port) const { return port < _portCount && _ports[port].acquired != 0; }
  iRegisterBus* window(uint8_t port) const { return port < _portCount ? _ports[port].window : nullptr; }
  tLintelConfigPort* blockMap() const { return _blockMap.get(); }
  tLintelConfigPortBitBanging* bitBanging(uint8_t port) const;
  tLintelConfigPortSPI* spi(uint8_t port) const;
  tLintelConfigPortParallel* parallel(uint8_t port) const;
  tLintelConfigPortI2C* i2c(uint8_t port) const;
  tLintelConfigPortFPGA* fpga(uint8_t port) const;
  const uint32_t* savedPort0Registers() const { return _savedPort0; }

 private:
  struct tPort {
    uint32_t acquired;
    tMemoryMappedRegisterBus* bus;
    tLintelConfigPortBitBanging* bitBanging;
    tLintelConfigPortSPI* spi;
    tLintelConfigPortParallel* parallel;
    tLintelConfigPortI2C* i2c;
    tLintelConfigPortFPGA* fpga;
    tMemoryMappedRegisterBus* window;
  };

  bool buildPort(uint32_t port, tStatus2& status);
  static void destroyPort(tPort& port);
  bool portInRange(uint8_t port) const { return port < _portCount; }
  uint32_t bridgeRead(uint32_t offset) const { return nBridgeRegisters::read32(_bridge->base, offset); }
  void bridgeWrite(uint32_t offset, uint32_t value) const { nBridgeRegisters::write32(_bridge->base, offset, value); }

  uint32_t _savedPort0[4] = {};
  volatile uint8_t* _windowBase;
  const tBridgeBlock* _bridge;
  uint32_t _areaStart;
  uint32_t _areaEnd;
  uint32_t _pageCount = 0;
  uint32_t* _pages = nullptr;
  tModulePtr<tMemoryMappedRegisterBus> _blockBus;
  tModulePtr<tLintelConfigPort> _blockMap;
  uint32_t _reportedPortCount = 0;
  uint32_t _portCount = 0;
  tPort* _ports = nullptr;
  tKernelMutexCell _mutex;
};
