// The command words the QTM3 board's digital watchdog takes at board
// services 0x6E (a 16-bit strobe). The board's watchdog hardware object
// writes them and the simulated board decodes them, so both read them here.
// Any other word is no command.
#pragma once

#include <cstdint>

namespace nQTM3WatchdogCommand {

// Starts the watchdog once 0x6C bit 9 is set: it goes to state 1.
inline constexpr uint16_t kEnable = 0xD0E1;
// Stops it: state 0, the timer no longer counts.
inline constexpr uint16_t kDisable = 0xD0D1;
// Rearms it after an expiry: state 0 and the expiry forgotten.
inline constexpr uint16_t kReset = 0xD0A5;
// The service words: each is taken only in its own state, reloads the timer
// and moves the watchdog to the other state (1 -> 2, 2 -> 1).
inline constexpr uint16_t kServiceState1 = 0x5E01;
inline constexpr uint16_t kServiceState2 = 0x5E02;

}  // namespace nQTM3WatchdogCommand
