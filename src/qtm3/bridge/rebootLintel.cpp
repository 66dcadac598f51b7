/*
 * Restarts the bridge through a temporary mapping of its registers, with one status object
 * steering the run. rebootLintel acquires the BAR resource, maps the window and gives the base to
 * a tRebootWindow, whose command and poll methods return early once the status holds an error. The
 * register clearing starts only after both command and poll pairs have succeeded, and the restart
 * only after the reprogramming. Once the resource is acquired, success and failure alike end at
 * the unmap and release at the bottom.
 */
#include "qtm3/bridge/rebootLintel.h"

#include "hob/time.h"
#include "kernel/ioSpace.h"
#include "qtm3/bridge/tBridgeBlock.h"
#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

using namespace nLintelReboot;

namespace {

constexpr const char* kSource = "rebootlintel";
// Fixed values passed to setStatus in place of __LINE__, so the reported line stays put when this
// file is edited.
constexpr uint32_t kLineAddressQuery = 101;
constexpr uint32_t kLineNoCapability = 367;

// Each handshake waits one second at most; the restart twenty.
constexpr uint64_t kHandshakeSeconds = 1;
constexpr uint64_t kRestartSeconds = 20;

class tRebootWindow {
 public:
  explicit tRebootWindow(volatile uint8_t* base) : _base(base) {}
  uint32_t read(uint32_t offset) const { return nBridgeRegisters::read32(_base, offset); }
  void write(uint32_t offset, uint32_t value) const { nBridgeRegisters::write32(_base, offset, value); }

  // The command port is ready (bit 0 of the handshake).
  void waitReady(tStatus2& status) const {
    if (failed(status)) return;
    tHardwarePollingTimer timer(kHandshakeSeconds, kTimerSeconds, &status);
    timer.waitUntil([&] { return (read(kHandshake) & 1) != 0; });
  }

  // One command: data, command word, release.
  void command(uint32_t data, uint32_t word, tStatus2& status) const {
    waitReady(status);
    if (failed(status)) return;
    // The data goes in before the command word that uses it, and the handshake is released last.
    write(kCommandData, data);
    write(kCommand, word);
    write(kHandshake, kHandshakeRelease);
  }

  // One read of an indirect target.
  uint32_t readTarget(const tIndirectTarget& target, uint32_t selector, tStatus2& status) const {
    waitReady(status);
    // For kTargetB with selector 4 the word is (3 << 8) | (4 << 24) | 2 = 0x04000302.
    if (!failed(status)) write(kCommand, readCommand(target, selector));
    if (!failed(status)) {
      tHardwarePollingTimer timer(kHandshakeSeconds, kTimerSeconds, &status);
      timer.waitUntil([&] { return (read(kCommand) & kReadDone) != 0; });
    }
    // A failed read returns all ones, which could also be data, so callers must test the status.
    // The data is fetched before the handshake is released.
    uint32_t value = failed(status) ? 0xFFFFFFFFu : read(kCommandData);
    if (!failed(status)) write(kHandshake, kHandshakeRelease);
    return value;
  }

  // Reads the target until (value & mask) == (mask & 1).
  void pollTarget(const tIndirectTarget& target, uint32_t selector, uint32_t mask, tStatus2& status) const {
    if (failed(status)) return;
    tHardwarePollingTimer timer(kHandshakeSeconds, kTimerSeconds, &status);
    // Mask 0xF1 asks for bit 0 set and bits 4 to 7 clear: 0x01 passes, 0x11 does not.
    timer.waitUntil([&] {
      uint32_t value = readTarget(target, selector, status);
      return !failed(status) && (value & mask) == (mask & 1);
    });
  }

 private:
  volatile uint8_t* _base;
};

}  // namespace

void rebootLintel(uint32_t busSelector, iPlatformDevice* platformDevice, void*, void*, tStatus2& status) {
  if (failed(status) || busSelector != 0) return;
  if (platformDevice == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  iBarResource* resource = platformDevice->acquireBarResource();
  if (resource == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }

  tStatus2 query;
  // Queried into a status of its own, because the caller's may already hold a warning that would
  // be mistaken for the query's result.
  uint64_t physical = resource->queryAddress(0, 1, 2, query);
  if (query.getCode() != 0) setStatus(status, query.getCode(), kSource, kLineAddressQuery);
  volatile uint8_t* base = nullptr;
  if (!failed(status)) {
    PHYSICAL_ADDRESS address{static_cast<LONGLONG>(physical)};
    base = static_cast<volatile uint8_t*>(MmMapIoSpace(address, kWindowBytes, MmNonCached));
    if (base == nullptr) setStatus(status, kErrSupportAllocationFailed, kSource, __LINE__);
  }

  if (!failed(status)) {
    tRebootWindow bridge(base);
    if (status.getCode() == kWarnRestartPending && (bridge.read(kControl) & 3) != 2) status.clear();

    bridge.command(0x00000001, 0x00000201, status);
    bridge.pollTarget(kTargetA, 0, 0xF1, status);
    bridge.command(0x0F021201, 0x04000301, status);
    bridge.pollTarget(kTargetB, 4, 0x81, status);

    if (!failed(status)) {
      for (uint32_t offset : {0x100u, 0x104u, 0x380u, 0xC0u, 0xC4u, 0xC8u, 0xCCu}) bridge.write(offset, 0);
      bridge.write(kControl, 0);
      // Both bits, 0 and 16, must be set. Otherwise the error also skips the restart below, and
      // the registers cleared above stay zero.
      if ((bridge.read(kCapability) & kCapabilityBits) == kCapabilityBits) {
        bridge.write(0x580, 0x19044408);
        bridge.write(0x584, 0x80180808);
        bridge.write(0x588, 0x00000008);
        bridge.write(0x58C, 0x00030006);
        bridge.write(0x444, 0);
        bridge.write(0x510, 0x00000100);
        bridge.write(0x514, 0xFFFFFF14);
        bridge.write(0x538, 0x0000001B);
        bridge.write(0x538, 0);
        bridge.write(0x590, 0xBEBD1480);
        bridge.write(0x594, 0xBEC00101);
      } else {
        setStatus(status, kErrNotAllowed, kSource, kLineNoCapability);
      }
    }

    if (!failed(status)) {
      bridge.write(kRestart90, 5);
      // Keeps bits 0 to 11 and 16 to 19, then repeats the upper four bits at 20 and 24. A reading
      // of 0x12345678 gives 0x00040678, and 0x14440678 is written.
      uint32_t value = bridge.read(kRegister10) & 0x000F0FFFu;
      uint32_t high = value >> 16;
      bridge.write(kRestart84, 0x10000000u | (high << 24) | (high << 20) | value);
      bridge.write(kRestartB0, 10);
      bridge.write(kControl, 1);
      tHardwarePollingTimer timer(kRestartSeconds, kTimerSeconds, &status);
      timer.waitUntil([&] { return (bridge.read(kControl) & 3) != 0; });
    }
  }

  // Runs after failures too; the mapping goes before the resource it was made from.
  if (base != nullptr) MmUnmapIoSpace(const_cast<uint8_t*>(base), kWindowBytes);
  platformDevice->releaseBarResource(resource, 0);
}
