// Brings a Lintel bridge back to a known state without the rest of the
// module: maps the first 0x20000 bytes of the board's register window on
// its own, drives the bridge's indirect command port through two fixed
// command sequences, clears a set of bridge registers, reprograms the
// configuration-port windows and restarts the bridge, waiting until it runs
// again. The board drivers call it during a restart with a reboot, between
// tearing the old board objects down and building new ones.
#pragma once

#include <cstdint>

#include "hob/platformDevice.h"
#include "status/tStatus2.h"

namespace nLintelReboot {
inline constexpr uint32_t kWindowBytes = 0x20000;
inline constexpr uint32_t kRegister10 = 0x10;
inline constexpr uint32_t kControl = 0x58;
inline constexpr uint32_t kRestart84 = 0x84;
inline constexpr uint32_t kRestart90 = 0x90;
inline constexpr uint32_t kRestartB0 = 0xB0;
inline constexpr uint32_t kCapability = 0x410;
inline constexpr uint32_t kCapabilityBits = 0x10001;
inline constexpr uint32_t kCommand = 0x688;
inline constexpr uint32_t kCommandData = 0x68C;
inline constexpr uint32_t kHandshake = 0x740;
inline constexpr uint32_t kHandshakeRelease = 2;
inline constexpr uint32_t kReadDone = 1u << 2;

// The read command word of an indirect target for a selector.
struct tIndirectTarget {
  uint32_t fields[5];
  uint32_t unused;
};
inline constexpr tIndirectTarget kTargetA = {{2, 0, 0, 0, 0}, 0x008000FF};
inline constexpr tIndirectTarget kTargetB = {{3, 0, 0, 0, 0}, 0x0000FFFF};
constexpr uint32_t readCommand(const tIndirectTarget& target, uint32_t selector) {
  return (target.fields[0] << 8) | (target.fields[1] << 11) | (target.fields[2] << 14) | (target.fields[3] << 17) |
         (target.fields[4] << 20) | (selector << 24) | 2;
}
}  // namespace nLintelReboot

// Does nothing unless the status holds no error and the selector is 0.
void rebootLintel(uint32_t busSelector, iPlatformDevice* platformDevice, void* unused1, void* unused2,
                  tStatus2& status);
