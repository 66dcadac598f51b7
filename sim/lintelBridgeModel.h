// A behavioural model of a board's Lintel bridge behind the register-access
// seam: the board's register window is a simulated register window, placed
// at a physical address that MmMapIoSpace maps, and the board's platform
// device object hands out its BAR resource and connects its interrupt.
//
// What the model does, register by register:
//   identity and configuration  0x00, 0x04, 0x0C, 0x10, 0x18, 0x1C, 0x1090
//   interrupt unit              0x5C (enable, mask, claim bits), push block
//                               programmed by 0x3B4/0x3B8 and written into host
//                               memory through the physical-memory model
//   DMA channels                command 0x58 (start, stop), status 0x60
//   endpoint (QTM3 + 0x2000..)  geometry, push start/stop, host address, slot
//                               control with busy bits that clear after the
//                               stop strobe, status words pushed into slots
//   configuration ports         presence bits, mode, read-back 0x410, port
//                               registers, window registers that latch bit 7
//                               only for ports that exist
//   SPI engine                  byte accesses of an enabled port window in
//                               SPI mode become transactions with the device
//                               attached to the port (spiEngineModel.h)
//   reboot                      command-port handshake 0x740, indirect
//                               commands 0x688/0x68C, restart state in 0x58
// Variants a test can choose are in tOptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "configPortDevice.h"
#include "hob/platformDevice.h"
#include "simRegisterWindow.h"
#include "spiEngineModel.h"

namespace nSim {

class tLintelBridgeModel {
 public:
  enum class tRebootFault {
    none,
    portNeverReady,      // 0x740 bit 0 never set
    readNeverDone,       // 0x688 bit 2 never set after a read
    targetNeverSettles,  // the indirect targets never read settled
    neverRestarts,       // 0x58 stays 0 after the restart
  };

  struct tOptions {
    uint32_t windowSize = 0x40000;
    uint64_t physicalAddress = 0xE0000000ull;
    uint32_t qtm3Offset = 0x20000;
    uint32_t identity = 0xC0107AD0u;
    uint32_t configuration = 0x50389030u;  // 8 channels of 256 bytes
    uint32_t firstChannelBlock = 0x2000;
    uint32_t blockSizeLog = 16;             // 0x1090: a 64 KiB bridge block
    uint32_t register04 = 0x08022918u;
    uint32_t register10 = 0x02090004u;
    // Platform device query 0x10000: bit 25 set means every interrupt is
    // the board's.
    uint32_t interruptQuery = 0;
    // Endpoint geometry (0x2000).
    uint32_t slotCount = 11;
    uint32_t wordsPerSlot = 8;
    // Reads of a slot's control register that still show busy after its
    // stop strobe.
    uint32_t busyReadsAfterStop = 1;
    bool busyStuck = false;
    // Configuration ports: what 0x18 reports, and how many exist (presence
    // bits, window registers that latch bit 7).
    uint32_t reportedPorts = 2;
    uint32_t presentPorts = 2;
    uint32_t capability = 0x10001;  // 0x410
    // The reboot.
    tRebootFault rebootFault = tRebootFault::none;
    uint32_t settleReads = 2;    // target reads before a target reads settled
    uint32_t restartReads = 3;   // control reads after the restart before it runs
    uint32_t control58 = 0;      // what 0x58 reads before any write
    // Under the virtual clock, each read of a polled register (slot
    // control, command port, restart state) moves time on by this much.
    uint64_t pollReadNanoseconds = 0;
  };

  tLintelBridgeModel();
  explicit tLintelBridgeModel(const tOptions& options);
  ~tLintelBridgeModel();
  tLintelBridgeModel(const tLintelBridgeModel&) = delete;
  tLintelBridgeModel& operator=(const tLintelBridgeModel&) = delete;

  tSimRegisterWindow& window() { return *_window; }
  nPlatformHarness::tPlatformDeviceStandIn& device() { return *_device; }
  const tOptions& options() const { return _options; }
  uint32_t qtm3(uint32_t offset) const { return _options.qtm3Offset + offset; }

  // The interrupt unit.
  bool interruptEnabled() const { return _interruptEnabled; }
  bool pushProgrammed() const { return _pushProgrammed; }
  uint64_t pushAddress() const;
  uint32_t interruptsRaised() const { return _interruptsRaised; }
  // Writes the status words (at most six, the rest 0) and the 64-byte status
  // block into the push block, marks the interrupt pending and, when the
  // board interrupt is on, raises it on the platform device. False when the
  // unit was never programmed. Returns whether the interrupt was claimed.
  bool raiseInterrupt(const std::vector<uint32_t>& words, const uint8_t* statusBlock = nullptr);

  // DMA channels.
  uint32_t channelBase(uint32_t channel) const;
  bool channelRunning(uint32_t channel) const;
  // For a model of what a channel serves (the stream engine): sees every
  // command written to a channel, after the bridge's own handling, and
  // ends a channel's run (status bit 14 too). One hook; null removes it.
  using tChannelCommandHook = std::function<void(uint32_t channel, uint32_t command)>;
  void onChannelCommand(tChannelCommandHook hook) { _channelCommandHook = std::move(hook); }
  void setChannelRunning(uint32_t channel, bool running);

  // The endpoint.
  bool pushing() const { return _pushing; }
  uint64_t hostAddress() const;
  bool slotRunning(uint32_t slot) const { return slot < 16 && _slotRunning[slot]; }
  // One status word pushed into the bound memory, through physical memory.
  bool pushSlotWord(uint32_t slot, uint32_t word, uint32_t value);

  // The configuration ports' SPI engine; the device is not owned.
  tSpiEngineModel& spiEngine() { return *_spi; }
  void attachSpiDevice(uint8_t port, iSpiDevice* device) { _spi->attachSpiDevice(port, device); }

  // The reboot.
  uint32_t indirectCommands() const { return _indirectCommands; }
  bool restarted() const { return _restartWritten; }

  // Configuration ports: the device behind a port's memory window (null
  // detaches it). While the port's window register holds an enabled
  // window, each access inside the window is one transfer to the device.
  void attachPortDevice(uint32_t port, iSimConfigPortDevice* device);

 private:
  void install();
  void mapPortWindow(uint32_t port, uint64_t windowRegister);

  tOptions _options;
  std::unique_ptr<tSimRegisterWindow> _window;
  std::unique_ptr<nPlatformHarness::tPlatformDeviceStandIn> _device;
  std::unique_ptr<tSpiEngineModel> _spi;
  bool _interruptEnabled = false;
  bool _interruptPending = false;
  bool _pushProgrammed = false;
  uint32_t _interruptsRaised = 0;
  bool _channelRunning[64] = {};
  tChannelCommandHook _channelCommandHook;
  bool _pushing = false;
  bool _slotRunning[16] = {};
  uint32_t _slotBusyReads[16] = {};
  uint32_t _lastCommand = 0;
  bool _readDone = false;
  uint32_t _targetReads = 0;
  uint32_t _indirectCommands = 0;
  uint32_t _control58 = 0;
  bool _restartWritten = false;
  uint32_t _restartReadsLeft = 0;
  struct tPortWindow {
    iSimConfigPortDevice* device = nullptr;
    uint32_t start = 0;
    uint32_t size = 0;  // 0: no enabled window
  };
  tPortWindow _portWindows[8];
};

}  // namespace nSim
