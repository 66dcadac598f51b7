// The self-tests a board driver runs for its self-test command: a walking
// one, then a walking zero, through a 32-bit scratch register (board
// services 0x04 on every bridge family; the common block's 0x0C on a Beryl
// board), and twelve data-line patterns through the board logic's 8-bit
// register 0x0C behind configuration port 1 (Quartz and Jasper).
//
// Every write goes through the register's soft copy and every read-back
// refreshes it, so a second run writes every value again and a failed test
// leaves the value it read. None takes a lock: they run on the driver's
// thread while nothing else drives the board.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

class tLintelQTM3Bus;
class tLintelQuartzQTM3Bus;
class tLintelBerylQTM3Bus;

namespace nBoardSelfTests {

inline constexpr const char* kSource = "boardSelfTests";

// The data-line patterns, in the order they are written.
inline constexpr uint8_t kDataLinePatterns[] = {0x55, 0xAA, 0xFF, 0x00, 0x01, 0x02,
                                                0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

// Board-services 0x04 of the bus: -200020 at the first value read back
// differently, -50004 without a bus.
void selfTestRegisters(tLintelQTM3Bus* bus, tStatus2& status);

// Quartz map register 0x0C (the Jasper bus holds the same map): -50152 at
// the first pattern read back differently, -50004 without the bus or its
// map. A simulated board's window has no bus behind it and reads a fixed
// 0xCC; there is nothing to test then, and the test passes.
void selfTestBoardRegister(tLintelQuartzQTM3Bus* bus, tStatus2& status);

// Beryl: the composite board map's common-block 0x0C, walked like the
// register test. Skipped when the post-load flag is set (the board's own
// registers are not mapped then); -50004 without the bus or its map.
void selfTestBoardScratchRegister(tLintelBerylQTM3Bus* bus, uint32_t postLoadFlag, tStatus2& status);

}  // namespace nBoardSelfTests
