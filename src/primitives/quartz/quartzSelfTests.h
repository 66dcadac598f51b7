// The Quartz and Jasper self-test: twelve data-line patterns through the
// board logic's 8-bit register 0x0C behind configuration port 1.
#pragma once

#include <cstdint>

#include "primitives/device/boardSelfTests.h"

class tLintelQuartzQTM3Bus;

namespace nBoardSelfTests {

// The data-line patterns, in the order they are written.
inline constexpr uint8_t kDataLinePatterns[] = {0x55, 0xAA, 0xFF, 0x00, 0x01, 0x02,
                                                0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

// Quartz map register 0x0C (the Jasper bus holds the same map):
// kErrHardwareTimeout at the first pattern read back differently,
// kErrMissingObject without the bus or its map. A simulated board's window has
// no bus behind it and reads a fixed 0xCC; there is nothing to test then, and
// the test passes.
void selfTestBoardRegister(tLintelQuartzQTM3Bus* bus, tStatus2& status);

}  // namespace nBoardSelfTests
