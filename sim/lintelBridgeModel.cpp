/*
 * Simulates the registers of a bridge board so that code under test can run without the hardware.
 * The constructor places a simulated register window at a physical address, and install() then
 * gives the registers fixed read values, echoes of the last write, or handlers that keep their
 * state in the private members. Public methods read that state back or play the board's side:
 * raiseInterrupt and pushSlotWord write into simulated physical memory and refuse until the
 * registers they depend on have been programmed. Accesses to a port's memory window go to an
 * attached port device if there is one, and window register writes for the other ports go to the
 * SPI engine.
 */
#include "lintelBridgeModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "harness/clock.h"
#include "kernel/ioSpace.h"
#include "kernel/physicalMemory.h"

namespace nSim {

namespace {

// Bridge registers.
constexpr uint32_t kIdentity = 0x00;
constexpr uint32_t kRegister04 = 0x04;
constexpr uint32_t kConfiguration = 0x0C;
constexpr uint32_t kRegister10 = 0x10;
constexpr uint32_t kPortCount = 0x18;
constexpr uint32_t kFirstChannelBlock = 0x1C;
constexpr uint32_t kControl58 = 0x58;
constexpr uint32_t kInterruptControl = 0x5C;
constexpr uint32_t kDMAControl = 0xA4;
constexpr uint32_t kWindowRegisters = 0xC0;
constexpr uint32_t kDeviceOffsets = 0xE0;
constexpr uint32_t kPushControl = 0x3B4;
constexpr uint32_t kPushAddress = 0x3B8;
constexpr uint32_t kConfigBlock = 0x400;
constexpr uint32_t kPortRegisters = 0x580;
constexpr uint32_t kCommand = 0x688;
constexpr uint32_t kCommandData = 0x68C;
constexpr uint32_t kHandshake = 0x740;
constexpr uint32_t kBlockSizeLog = 0x1090;

// Endpoint registers, in the QTM3 window.
constexpr uint32_t kGeometry = 0x2000;
constexpr uint32_t kPushing = 0x2004;
constexpr uint32_t kHostLow = 0x2008;
constexpr uint32_t kHostHigh = 0x200C;
constexpr uint32_t kSlotControl = 0x2080;

// DMA channel registers.
constexpr uint32_t kChannelCommand = 0x58;
constexpr uint32_t kChannelStatus = 0x60;
constexpr uint32_t kChannelRunningBit = 1u << 14;

// What the port-0 registers hold before anyone writes them: values of
// their own, so that a restore shows.
constexpr uint32_t kPortRegisterReset[4] = {0x1A2B3C4D, 0x5E6F7081, 0x92A3B4C5, 0xD6E7F809};

// Lets a polling loop's timeout expire under the virtual clock, which moves only when told to.
// Under the real clock, or with a cost of 0, it does nothing.
void pollCost(uint64_t nanoseconds) {
  if (nanoseconds != 0 && nPlatformHarness::tClock::isVirtual()) nPlatformHarness::tClock::advance(nanoseconds);
}

}  // namespace

tLintelBridgeModel::tLintelBridgeModel() : tLintelBridgeModel(tOptions{}) {}

// Members are built in the order the class declares them, so the window exists before the SPI
// engine is given a reference to it. install() comes last because its handlers capture this and it
// reads the options and the window.
tLintelBridgeModel::tLintelBridgeModel(const tOptions& options)
    : _options(options),
      _window(std::make_unique<tSimRegisterWindow>(options.windowSize)),
      _device(std::make_unique<nPlatformHarness::tPlatformDeviceStandIn>(options.physicalAddress)),
      _spi(std::make_unique<tSpiEngineModel>(*_window)) {
  if (!nPlatformHarness::addDeviceMemory(options.physicalAddress, _window->base(), options.windowSize)) {
    // Without it MmMapIoSpace maps nothing and every test would fail for a
    // reason of the model's.
    std::fprintf(stderr, "sim: the bridge model's window could not be placed at 0x%llx\n",
                 static_cast<unsigned long long>(options.physicalAddress));
    std::abort();
  }
  _device->setQueryAnswer(0x10000, options.interruptQuery);
  install();
}

// The destructor body runs before the members are destroyed, so the address range is withdrawn
// while the window's memory still exists.
tLintelBridgeModel::~tLintelBridgeModel() { nPlatformHarness::removeDeviceMemory(_options.physicalAddress); }

uint64_t tLintelBridgeModel::pushAddress() const { return _window->writtenValue(kPushAddress, 8); }

// Joins the two 32-bit halves as last written: high 0x1 and low 0x80000000 give 0x180000000. The
// high half is widened to 64 bits by writtenValue before the shift.
uint64_t tLintelBridgeModel::hostAddress() const {
  return (_window->writtenValue(qtm3(kHostHigh), 4) << 32) | _window->writtenValue(qtm3(kHostLow), 4);
}

// Bits 16..19 of the configuration are the log2 of a channel block's size. The default 0x50389030
// has 8 there, so blocks are 256 bytes and channel 3 starts at 0x2000 + (3 << 8) = 0x2300.
uint32_t tLintelBridgeModel::channelBase(uint32_t channel) const {
  uint32_t bits = (_options.configuration >> 16) & 0xF;
  return _options.firstChannelBlock + (channel << bits);
}

bool tLintelBridgeModel::channelRunning(uint32_t channel) const {
  return channel < 64 && _channelRunning[channel];
}

// Changes the flag and the status register together so that both tell the same state. It does not
// call the command hook, so the hook itself may use it to end a run.
void tLintelBridgeModel::setChannelRunning(uint32_t channel, bool running) {
  if (channel >= 64) return;
  _channelRunning[channel] = running;
  _window->setReadValue(channelBase(channel) + kChannelStatus, 4, running ? kChannelRunningBit : 0);
}

void tLintelBridgeModel::install() {
  tSimRegisterWindow& w = *_window;
  const tOptions& o = _options;

  // Identity and configuration.
  w.setReadValue(kIdentity, 4, o.identity);
  w.setReadValue(kRegister04, 4, o.register04);
  w.setReadValue(kConfiguration, 4, o.configuration);
  w.setReadValue(kRegister10, 4, o.register10);
  // The count sits in the top byte: 2 ports read as 0x02000000. It is separate from presentPorts,
  // so a test can report more or fewer ports than exist.
  w.setReadValue(kPortCount, 4, o.reportedPorts << 24);
  w.setReadValue(kFirstChannelBlock, 4, o.firstChannelBlock);
  w.setReadValue(kBlockSizeLog, 4, o.blockSizeLog);
  w.setEcho(kDMAControl);

  // The interrupt unit. Bit 31 of the control register reads as "this
  // board interrupts"; bit 0 would show a push still under way, which the
  // model never leaves pending.
  w.onRead(kInterruptControl, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    return _interruptPending ? 0x80000000u : 0;
  });
  w.onWrite(kInterruptControl, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    // The mask bit is tested before the enable bit, so a write that carries both leaves the
    // interrupt enabled.
    if (value & 0x40000000u) _interruptEnabled = false;
    if (value & 0x80000000u) _interruptEnabled = true;
    if (value & 0x1u) {
      // Programmed, or, with the enable, finished: the next push may come.
      _pushProgrammed = true;
      if (value & 0x80000000u) _interruptPending = false;
    }
  });
  w.setEcho(kPushControl);
  // Writing 0 withdraws the programming: raiseInterrupt then returns false until the interrupt
  // control register is written with bit 0 again.
  w.onWrite(kPushControl, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    if (value == 0) _pushProgrammed = false;
  });
  w.setEcho(kPushAddress);
  for (uint32_t k = 0; k < 8; ++k) w.setEcho(0x3C0 + 8 * k);

  // DMA channels.
  uint32_t channels = 1u << ((o.configuration >> 20) & 0xF);
  uint64_t blockBytes = uint64_t{1} << ((o.configuration >> 16) & 0xF);
  for (uint32_t c = 0; c < channels && c < 64; ++c) {
    uint64_t base = o.firstChannelBlock + c * blockBytes;
    // A channel's registers must fit in the window up to offset 0xA8. Bases only rise, so the
    // first block that does not fit ends the loop. The sum is 64-bit, so a large block size cannot
    // wrap past the check.
    if (base + 0xA8 > o.windowSize) break;
    auto at = static_cast<uint32_t>(base);
    for (uint32_t reg : {0x48u, 0x50u, 0x54u, 0x90u}) w.setEcho(at + reg);
    // Commands 1 and 5 start the channel, 2 stops it, and other values leave the run state alone.
    // The status is updated before the hook is called, so the hook sees the new state and anything
    // it sets through setChannelRunning stands.
    w.onWrite(at + kChannelCommand, [this, c, at](tSimRegisterWindow& win, uint32_t, uint32_t, uint64_t value) {
      if (value == 1 || value == 5) _channelRunning[c] = true;
      if (value == 2) _channelRunning[c] = false;
      win.setReadValue(at + kChannelStatus, 4, _channelRunning[c] ? kChannelRunningBit : 0);
      if (_channelCommandHook) _channelCommandHook(c, static_cast<uint32_t>(value));
    });
  }

  // The endpoint.
  w.setReadValue(qtm3(kGeometry), 4, (o.slotCount << 8) | o.wordsPerSlot);
  w.onWrite(qtm3(kPushing), [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    // Stop is handled before start, so a write with both bits set leaves the endpoint pushing.
    if (value & 2) _pushing = false;
    if (value & 1) _pushing = true;
  });
  w.setEcho(qtm3(kHostLow));
  w.setEcho(qtm3(kHostHigh));
  for (uint32_t s = 0; s < 16; ++s) {
    uint32_t at = qtm3(kSlotControl + 4 * s);
    w.onWrite(at, [this, s](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
      if (value & 2) {
        // The slot finishes what it was pushing before it reads idle.
        _slotBusyReads[s] = _slotRunning[s] ? _options.busyReadsAfterStop : 0;
        _slotRunning[s] = false;
      }
      if (value & 1) _slotRunning[s] = true;
    });
    // Each read uses up one busy read. With busyReadsAfterStop at 1, the first read after the stop
    // strobe returns 1 and the second returns 0. busyStuck overrides this and keeps the slot busy
    // for good.
    w.onRead(at, [this, s](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
      pollCost(_options.pollReadNanoseconds);
      if (_options.busyStuck) return 1;
      if (_slotBusyReads[s] != 0) {
        --_slotBusyReads[s];
        return 1;
      }
      return _slotRunning[s] ? 1 : 0;
    });
  }

  // Configuration ports: block registers, port registers, windows.
  uint64_t presence = 0;
  // Port p shows as bit 8 * p + 2, so two ports give 0x404. The limit of 8 ports keeps the shift
  // within 64 bits.
  for (uint32_t p = 0; p < o.presentPorts && p < 8; ++p) presence |= uint64_t{1} << (8 * p + 2);
  w.setReadValue(kConfigBlock + 0x108, 8, presence);
  w.setEcho(kConfigBlock + 0x114);
  w.setReadValue(kConfigBlock + 0x10, 4, o.capability);
  for (uint32_t k = 0; k < 4; ++k) w.setReadValue(kPortRegisters + 4 * k, 4, kPortRegisterReset[k]);
  // Four registers for each of eight ports, 16 bytes per port, from 0x580 to 0x5FC.
  for (uint32_t k = 0; k < 4 * 8; ++k) w.setEcho(kPortRegisters + 4 * k);
  for (uint32_t p = 0; p < 8; ++p) {
    uint32_t at = kWindowRegisters + 4 * p;
    bool exists = p < o.presentPorts;
    w.onWrite(at, [this, p, at, exists](tSimRegisterWindow& win, uint32_t, uint32_t, uint64_t value) {
      // Bit 7 latches only where a port is behind the register.
      win.setReadValue(at, 4, exists ? value : value & ~uint64_t{0x80});
      // A port serves either a board-logic device of its own or the SPI
      // engine's device slot; both hook the port's window, so only one may.
      if (exists && _portWindows[p].device != nullptr) {
        mapPortWindow(p, value);
      } else {
        // The engine gets the value as it reads back, not as it was written, so for a port that
        // does not exist bit 7 is already cleared.
        _spi->windowRegisterWritten(static_cast<uint8_t>(p), static_cast<uint32_t>(win.readValue(at, 4)));
      }
    });
    w.setEcho(kDeviceOffsets + 4 * p);
  }

  // The reboot: command port, indirect commands, restart.
  w.onRead(kHandshake, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    pollCost(_options.pollReadNanoseconds);
    return _options.rebootFault == tRebootFault::portNeverReady ? 0 : 1;
  });
  // Writing 2 clears the done flag, so bit 2 of the command register reads 0 until another read
  // command completes.
  w.onWrite(kHandshake, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    if (value == 2) _readDone = false;
  });
  w.onWrite(kCommand, [this](tSimRegisterWindow& win, uint32_t, uint32_t, uint64_t value) {
    _lastCommand = static_cast<uint32_t>(value);
    ++_indirectCommands;
    // Only a low byte of 2 is a read. Other commands are just recorded and counted, and leave the
    // data register and the done flag as they were.
    if ((value & 0xFF) != 2) return;
    // A read: the target's value appears in the data register.
    _readDone = _options.rebootFault != tRebootFault::readNeverDone;
    // One counter serves all indirect reads and is not reset. With settleReads at 2, the first
    // read returns 0x80 and the second and later ones return 0x01, whichever target they address.
    bool settled = _options.rebootFault != tRebootFault::targetNeverSettles && ++_targetReads >= _options.settleReads;
    // Settled reads as 1 for both targets' masks (0xF1, 0x81), unsettled as
    // a busy bit inside both.
    win.setReadValue(kCommandData, 4, settled ? 0x01 : 0x80);
  });
  w.onRead(kCommand, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    pollCost(_options.pollReadNanoseconds);
    // Returns the last command with bit 2 replaced by the done flag: command 0x2 reads as 0x6 once
    // done and as 0x2 before.
    return (_lastCommand & ~uint64_t{4}) | (_readDone ? 4 : 0);
  });
  _control58 = o.control58;
  w.onWrite(kControl58, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    _control58 = static_cast<uint32_t>(value);
    // Only the exact value 1 counts as a restart. Any other value cancels one and simply reads
    // back.
    _restartWritten = value == 1;
    _restartReadsLeft = _options.restartReads;
  });
  w.onRead(kControl58, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    pollCost(_options.pollReadNanoseconds);
    if (!_restartWritten) return _control58;
    if (_options.rebootFault == tRebootFault::neverRestarts) return 0;
    // With restartReads at 3, three reads return 0 and the fourth returns 1.
    if (_restartReadsLeft != 0) {
      --_restartReadsLeft;
      return 0;
    }
    return 1;
  });
}

// A window may have been enabled before the device arrived, and that write went to the SPI engine,
// so the current register value is mapped here. With null, handlers already in place stay but see
// no device and leave the access alone.
void tLintelBridgeModel::attachPortDevice(uint32_t port, iSimConfigPortDevice* device) {
  if (port >= 8) return;
  _portWindows[port].device = device;
  if (port < _options.presentPorts) mapPortWindow(port, _window->readValue(kWindowRegisters + 4 * port, 4));
}

// Decodes a window register: bit 7 enables, bits 0..4 are the log2 of the size (8 to 16 accepted,
// 256 bytes to 64 KiB), and the bits from 8 up are the start. 0x3008C gives start 0x30000 and size
// 4096. The size is zeroed first, so a rejected value leaves the port without a window.
void tLintelBridgeModel::mapPortWindow(uint32_t port, uint64_t windowRegister) {
  tPortWindow& pw = _portWindows[port];
  pw.size = 0;
  const uint32_t exponent = static_cast<uint32_t>(windowRegister & 31);
  if ((windowRegister & 0x80) == 0 || exponent < 8 || exponent > 16) return;
  const uint32_t start = static_cast<uint32_t>(windowRegister & 0xFFFFFF00u);
  const uint32_t size = 1u << exponent;
  if (uint64_t{start} + size > _options.windowSize) return;
  pw.start = start;
  pw.size = size;
  if (pw.device == nullptr) return;
  // The command bytes are what the port's register 3 was last written with.
  const uint32_t commands = kPortRegisters + 16 * port + 0xC;
  // Nothing here removes the handlers of an earlier mapping, so each one checks its offset against
  // the port's present window at the time of the access and steps aside when it falls outside.
  for (uint32_t o = start; o < start + size; ++o) {
    _window->onRead(o, [this, port, o, commands](tSimRegisterWindow& win, uint32_t, uint32_t width) -> uint64_t {
      const tPortWindow& now = _portWindows[port];
      if (now.device == nullptr || o < now.start || o >= now.start + now.size) return win.readValue(o, width);
      // Reads take their command from bits 16..23 of port register 3, writes from bits 0..7:
      // 0x00030002 means 0x03 for reads and 0x02 for writes.
      const auto command = static_cast<uint8_t>(win.writtenValue(commands, 4) >> 16);
      return now.device->transfer({false, o - now.start, width, 0, command});
    });
    _window->onWrite(o, [this, port, o, commands](tSimRegisterWindow& win, uint32_t, uint32_t width,
                                                   uint64_t value) {
      const tPortWindow& now = _portWindows[port];
      if (now.device == nullptr || o < now.start || o >= now.start + now.size) return;
      const auto command = static_cast<uint8_t>(win.writtenValue(commands, 4));
      now.device->transfer({true, o - now.start, width, value, command});
    });
  }
}

bool tLintelBridgeModel::raiseInterrupt(const std::vector<uint32_t>& words, const uint8_t* statusBlock) {
  if (!_pushProgrammed) return false;
  // The block is six little-endian words (24 bytes) followed by the 64-byte status block, 88 bytes
  // in all. Whatever the caller does not supply stays 0.
  uint8_t block[88] = {};
  for (size_t k = 0; k < words.size() && k < 6; ++k) {
    for (int b = 0; b < 4; ++b) block[4 * k + b] = static_cast<uint8_t>(words[k] >> (8 * b));
  }
  if (statusBlock != nullptr) std::memcpy(block + 24, statusBlock, 64);
  if (!nPlatformHarness::tPhysicalMemory::write(pushAddress(), block, sizeof block)) return false;
  // The block is already in memory at this point, before the interrupt fires. A masked interrupt
  // still becomes pending and is counted, although the result is false.
  _interruptPending = true;
  ++_interruptsRaised;
  if (!_interruptEnabled) return false;
  return _device->fireInterrupt();
}

bool tLintelBridgeModel::pushSlotWord(uint32_t slot, uint32_t word, uint32_t value) {
  if (!_pushing || slot >= 16 || !_slotRunning[slot]) return false;
  // Each slot occupies twice wordsPerSlot words of 4 bytes. With 8 words per slot, slot 2 word 3
  // lies (2 * 16 + 3) * 4 = 140 bytes past the host address.
  uint64_t at = hostAddress() + (uint64_t{slot} * 2 * _options.wordsPerSlot + word) * 4;
  uint8_t bytes[4];
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<uint8_t>(value >> (8 * b));
  return nPlatformHarness::tPhysicalMemory::write(at, bytes, 4);
}

}  // namespace nSim
