// The static digital objects of a simulated USB board: the digital
// controller (tDigController, class 1328) with port 0 as object 0 and the
// PFI lines as object 1, the watchdog (tWatchdog, class 1282, object 0) and
// change detection (tChangeDetection, class 1329, object 0). Each method's
// payload is decoded strictly by the board, so a field of the wrong width
// is answered with kSimMalformedPayload.
//
// A port reads back its driven lines at their values and its other lines
// at the levels the test puts on the pins. The watchdog keeps what it was
// told; expire() marks it expired and fires its event 1 (only subscribers
// see it). Change detection keeps its masks and a queue of change samples;
// queueChanges() adds samples and fires event 1 once per sample, and
// method 11 answers at most the samples asked for, oldest first.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "braiddevice/simBraidBoard.h"

namespace nSim {

inline constexpr uint16_t kSimWatchdogClass = 1282;
inline constexpr uint16_t kSimDigControllerClass = 1328;
inline constexpr uint16_t kSimChangeDetectionClass = 1329;
inline constexpr uint16_t kSimWatchdogExpiredEvent = 1;
inline constexpr uint16_t kSimChangeEvent = 1;

struct tSimDigPort {
  uint32_t pins = 0;        // the levels outside drives onto the lines
  uint32_t values = 0;      // what the driven lines are set to
  uint32_t outputs = 0;     // lines in kind 1 (driven)
  uint32_t correlated = 0;  // lines in kind 7 (driven from the output FIFO)
  std::vector<std::pair<uint32_t, uint8_t>> modes;  // method 10, as it came
  uint32_t watchdogFirst = 0;                       // method 13
  uint32_t watchdogSecond = 0;
  uint32_t expiryClears = 0;  // method 11
  uint32_t reads = 0;

  uint32_t levels() const { return (values & outputs) | (pins & ~outputs); }
};

struct tSimWatchdog {
  bool enabled = false;
  bool armed = false;
  bool expired = false;
  bool interruptEnabled = false;
  uint32_t value = 0;  // method 12
  uint8_t armByte = 0;
  // Method 13's six masks in their order.
  uint32_t port0Lines = 0, port0First = 0, port0Third = 0;
  uint16_t pfiLines = 0, pfiFirst = 0, pfiThird = 0;
  uint32_t tables = 0;
  uint32_t pets = 0;
  uint32_t clears = 0;
};

struct tSimChangeDetection {
  uint32_t port0Rising = 0, port0Falling = 0;  // method 8's words
  uint16_t pfiRising = 0, pfiFalling = 0;
  uint32_t masksSet = 0;
  uint32_t commits = 0;  // method 9
  uint8_t notify = 0;    // method 10
  uint32_t starts = 0;
  uint32_t stops = 0;  // method 12
  uint32_t method13Calls = 0;
  uint8_t method14Answer = 0;
  std::deque<std::pair<uint32_t, uint32_t>> queue;  // (port 0, PFI) per change
  std::vector<std::pair<uint32_t, uint32_t>> reads;  // method 11: (asked, time left)
};

class tSimDigitalDevice {
 public:
  // Registers the three classes on the board, which must outlive this.
  explicit tSimDigitalDevice(tSimBraidBoard& board);
  tSimDigitalDevice(const tSimDigitalDevice&) = delete;
  tSimDigitalDevice& operator=(const tSimDigitalDevice&) = delete;

  // Read and change between calls (not while one is in flight).
  tSimDigPort& port(uint16_t objectId) { return _ports[objectId & 1u]; }
  tSimWatchdog& watchdog() { return _watchdog; }
  tSimChangeDetection& changes() { return _changes; }
  // Method 11 requests served so far; may be read while a call is in
  // flight (a test waiting for a read to reach the device).
  uint32_t changeReadsServed() const { return _changeReads.load(); }

  // The watchdog's timeout ran out.
  void expire();
  // The lines changed once per sample.
  void queueChanges(const std::vector<std::pair<uint32_t, uint32_t>>& samples);

 private:
  tSimBraidBoard& _board;
  tSimDigPort _ports[2];
  tSimWatchdog _watchdog;
  tSimChangeDetection _changes;
  std::atomic<uint32_t> _changeReads{0};
};

}  // namespace nSim
