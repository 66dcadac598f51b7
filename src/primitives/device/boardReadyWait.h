// The ready wait of the boards that may come up after their Lintel bridge
// (Garnet, Beryl): four stages under one deadline of 15 s, on the bridge's
// registers directly (no register bus):
//
//   1. 0x58 until its bits 0..1 read 2;
//   2. 0x448 until bit 5 is set;
//   3. 0x202 into 0x688;
//   4. 0x68C until bits 4..7 are all set.
//
// Each poll reads its register first and ends when the condition holds, the
// status turns to an error or the deadline has passed; a stage that ran out
// of time does not stop the stages after it (they read once). Between reads
// the processor is given up (tThreadUtility::yield): a board that takes its
// time to come up must not hold the processor for the whole wait.
//
// The wait records no error of its own: the outcome is the driver's
// post-load flag, 0 when every stage saw its condition, 1 otherwise.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

class tLintelQTM3Bus;

namespace nBoardReadyWait {
inline constexpr uint32_t kLimitSeconds = 15;
inline constexpr uint32_t kControl = 0x58;
inline constexpr uint32_t kStatus = 0x448;
inline constexpr uint32_t kCommand = 0x688;
inline constexpr uint32_t kCommandValue = 0x202;
inline constexpr uint32_t kCommandStatus = 0x68C;
// The bridge registers the wait reaches must lie inside the mapped window.
inline constexpr uint32_t kRegistersEnd = kCommandStatus + 4;
}  // namespace nBoardReadyWait

// Nothing when the status holds an error or the bus has no bridge register
// window (the flag is left as it is). A window too small for the registers
// above counts as none.
void waitForBoardReady(tLintelQTM3Bus& bus, uint32_t& postLoadFlag, tStatus2& status);
