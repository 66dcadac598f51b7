// The self-test a board driver runs for its self-test command on every
// bridge family: a walking one, then a walking zero, through a 32-bit
// scratch register (board services 0x04). The families add their own
// (quartzSelfTests.h, berylSelfTests.h) over the same walk.
//
// Every write goes through the register's soft copy and every read-back
// refreshes it, so a second run writes every value again and a failed test
// leaves the value it read. None takes a lock: they run on the driver's
// thread while nothing else drives the board.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/status.h"
#include "support/statusCodes.h"

class tLintelQTM3Bus;

namespace nBoardSelfTests {

inline constexpr const char* kSource = "boardSelfTests";

// One value: written only when it differs from the soft copy or the
// register is dirty (the register's own write rule), then read back into the
// soft copy; a failed status reads as all ones and so never passes.
template <class tRegister>
bool writeAndCompare(tRegister& reg, uint32_t value, tStatus2& status) {
  reg.write(value, &status);
  const uint32_t read = reg.read(&status);
  if (failed(status)) return false;
  if (read == value) return true;
  setStatus(status, kErrSelfTestRegisterMismatch, kSource, __LINE__);
  return false;
}

// kErrSelfTestRegisterMismatch at the first value read back differently.
template <class tRegister>
void walkOnesThenZeros(tRegister& reg, tStatus2& status) {
  for (uint32_t i = 0; i < 32; ++i) {
    if (!writeAndCompare(reg, 1u << i, status)) return;
  }
  for (uint32_t i = 0; i < 32; ++i) {
    if (!writeAndCompare(reg, ~(1u << i), status)) return;
  }
}

// Board-services 0x04 of the bus: kErrSelfTestRegisterMismatch at the first
// value read back differently, kErrMissingObject without a bus.
void selfTestRegisters(tLintelQTM3Bus* bus, tStatus2& status);

}  // namespace nBoardSelfTests
