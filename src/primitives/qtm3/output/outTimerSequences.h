// The register sequences of the output timer (the timer embedded in the AO
// and DO blocks), as the output timing controller and the output FIFOs run
// them. Each sequence ends with one read-back of the block's bus, which
// pushes the posted writes out; each does nothing on a failed status.
//
// Counts are loaded as N - 1. A count register is written when its value
// changed or it is still dirty (the first write after the map's reset).
#pragma once

#include <cstdint>

#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "regmaps/qtm3/tOutTimer.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {
namespace nOutTimerSequences {

// Status bits the controller and the FIFOs test.
inline constexpr uint32_t kStatusArmed = 0;
inline constexpr uint32_t kStatusBusy = 10;
inline constexpr uint32_t kStatusFIFOEmpty = 28;
inline constexpr uint32_t kStatusFIFOLow = 29;
inline constexpr uint32_t kStatusFIFOFilled = 30;

// Values of the configuration strobe 0x34.
inline constexpr uint32_t kConfigReset = 1;
inline constexpr uint32_t kConfigBeginProgramming = 2;
inline constexpr uint32_t kConfigEndProgramming = 4;
inline constexpr uint32_t kConfigFIFOStrobe = 8;

// The update-clock select that selects nothing (uncommit).
inline constexpr uint32_t kIdleUpdateClockSelect = 28;

// One programming pass over a block's timer: the record's programming count
// up and 0x34 := 2 at construction, the count down and 0x34 := 4 at the end
// of the scope, the end whatever the status then holds (on a status of its
// own, merged into the caller's). A pass begun on a failed status writes
// nothing and ends nothing.
class tProgrammingPass {
 public:
  tProgrammingPass(tOutTimerRecord& record, tStatus2& status);
  ~tProgrammingPass();
  tProgrammingPass(const tProgrammingPass&) = delete;
  tProgrammingPass& operator=(const tProgrammingPass&) = delete;

 private:
  tOutTimerRecord& _record;
  tStatus2& _status;
  bool _begun;
};

// 0x34 := 1; the soft copies of 0x1C, 0x20 and the counts to 0 and 0x26
// bit 0 to 1, marked dirty where they changed (nothing flushed); every
// interrupt source disabled; 0x34 := 8.
void resetForProgramming(tOutTimer& timer, tStatus2& status);
// 0x20 bits 7..8 := mode (0..2, already translated), bit 27 := 0.
void programStartTriggerMode(tOutTimer& timer, uint32_t mode, tStatus2& status);
// 0x1C bits 4..6 := 6 for mode flag 0, else 0; bits 22..26 := select;
// bit 19 := polarity.
void programUpdateClock(tOutTimer& timer, uint32_t modeFlag, uint32_t select, uint32_t polarity, tStatus2& status);
// 0x1C bit 16 := segmentEvents, bit 17 := modeFlag; 0x20 bits 19, 20, 21 :=
// the three flags.
void programModeBits(tOutTimer& timer, uint32_t segmentEvents, uint32_t modeFlag, uint32_t flag11, uint32_t flag12,
                     uint32_t flag13, tStatus2& status);
// 0x1C bits 1 and 2 cleared; 0x14 := segments - 1; command bit 21.
void loadSegmentCounter(tOutTimer& timer, uint32_t segments, tStatus2& status);
// 0x0C := first - 1, 0x10 := later - 1; 0x1C bits 27..28 set.
void loadCounts(tOutTimer& timer, uint32_t first, uint32_t later, tStatus2& status);
// 0x1C bits 14..15 := mode (translated), bit 13 := flag; 0x20 bit 29 :=
// enable.
void programFIFOFields(tOutTimer& timer, uint32_t mode, uint32_t flag, uint32_t enable, tStatus2& status);
// 0x1C bit 7 cleared; 0x04 := initial - 1; command bit 25; 0x08 :=
// period - 1; bit 7 set.
void loadCountPair(tOutTimer& timer, uint32_t initial, uint32_t period, tStatus2& status);
// 0x1C bit 11 cleared; command bit 23; bit 11 set.
void loadUpdateCounter(tOutTimer& timer, tStatus2& status);
// 0x1C bits 22..26 := 28.
void idleUpdateClock(tOutTimer& timer, tStatus2& status);
// 0x20 bit 17 := value (0 or 1).
void setTrigger1Enable(tOutTimer& timer, uint32_t value, tStatus2& status);
// 0x20 bit 18 written set, then clear.
void pulseFIFO(tOutTimer& timer, tStatus2& status);
// The start word: one command write of bit 26 (interval flag set), 22
// (segment flag) and 24 (update flag), then the bounded poll for status
// bit 0 (kErrHardwareTimeout).
void armCounters(tOutTimerRecord& record, tStatus2& status);
// Waits, bounded, while status bit 10 is set; `timeoutCode` when it stays.
void waitWhileBusy(tOutTimer& timer, int32_t timeoutCode, tStatus2& status);
// 0x20 bit 26 pulsed around the refresh of the update- and segment-counter
// read-backs, which latch on it.
void latchPositions(tOutTimer& timer, uint32_t& update, uint32_t& segment, tStatus2& status);
// The FIFO state of the status register, refreshed before each test: bit
// 28 gives 1, else bit 30 gives 3, else bit 29 gives 2, else 0. A failed
// status gives 1 (the state that asks for nothing to be trusted).
uint32_t decodeFIFOState(tOutTimer& timer, tStatus2& status);
// One status bit after a refresh; `failedValue` on a failed status.
uint32_t statusBit(tOutTimer& timer, uint32_t bit, uint32_t failedValue, tStatus2& status);

}  // namespace nOutTimerSequences
}  // namespace nVQTESSP100
