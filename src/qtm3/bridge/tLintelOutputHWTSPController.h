// Hardware-timed single-point output on a bridge board: the owner writes one
// sample set per tick of the output sample clock straight into its block's
// data registers; the endpoint pushes a status word into one status-push
// slot and moves the sequence byte (the low byte of the slot's trailer
// word) with every push. The controller waits until the byte moves (spin,
// spin with yield, or sleep on the owner's event), reports when the writer
// was already behind, and hands the pushed status word to its owner, which
// checks it against its error masks.
//
// A wait ends as soon as the byte moves, even at its last look; only a byte
// still unmoved when the time ran out is a timeout (kErrHWTSPWaitTimedOut). The
// slot's words are device-written memory: every look is a fresh load. No lock:
// the supervisor's thread waits, the owner's abort may come from another.
#pragma once

#include <cstdint>

#include "hob/sync.h"
#include "status/tStatus2.h"
#include "support/deviceWrittenMemory.h"
#include "support/moduleNew.h"
#include "support/tEfficientTimer.h"

class tStatusPushMemoryManager;

namespace nOutputHWTSP {
inline constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitSpin = 0;
inline constexpr uint32_t kWaitYield = 1;
inline constexpr uint32_t kWaitEvent = 2;
inline constexpr uint32_t kDefaultReportThreshold = 100;
}  // namespace nOutputHWTSP

class tLintelOutputHWTSPController : public tModuleObject {
 public:
  static constexpr const char* kSource = "tlinteloutputhwtspcontroller";
  static constexpr const char* kReportSource = "tLintelOutputHWTSPController";

  // The owner opened the event; memory and event stay the owner's.
  tLintelOutputHWTSPController(tStatusPushMemoryManager* memory, uint32_t slot, iSync* event)
      : _slot(slot), _memory(memory), _event(event) {}
  virtual ~tLintelOutputHWTSPController() = default;
  tLintelOutputHWTSPController(const tLintelOutputHWTSPController&) = delete;
  tLintelOutputHWTSPController& operator=(const tLintelOutputHWTSPController&) = delete;

  // The owner's settings.
  void setWaitMode(uint32_t mode) { _waitMode = mode; }
  void setReportThreshold(uint32_t threshold) { _reportThreshold = threshold; }
  void setTolerate(uint32_t tolerate) { _tolerate = tolerate; }
  // The supervisor's timeout in ms (time unit 3); kNoTimeout waits without
  // limit.
  void setTimeout(uint32_t milliseconds) {
    _timeout = milliseconds;
    _activeTimer = milliseconds == nOutputHWTSP::kNoTimeout ? nullptr : &_timer;
  }

  // Chooses the wait routine, terminates the slot's descriptors and takes
  // its word addresses.
  void configure(tStatus2& status);
  // The owner's start: counters cleared, the slot filled with 0 and
  // enabled. Its stop disables the slot.
  void start(tStatus2& status);
  void stop(tStatus2& status);
  // The counters of start alone, for an owner whose slot is enabled and
  // disabled by someone else (a shared slot).
  void restartCounters() {
    _writesSinceStart = 0;
    _abort = 0;
    _lastSequence = 0;
  }
  // The owner's write loops count each sample set written.
  void noteSampleSetWritten() {
    if (_writesSinceStart <= _reportThreshold) ++_writesSinceStart;
  }
  // The owner's abort: the waits end, the event wait at its next start.
  void abort();

  // Until the sequence byte moves: the pushed status word, or 0 when the
  // wait failed (or, in the event mode, was aborted).
  uint32_t wait(tStatus2& status);

  uint32_t waitMode() const { return _waitMode; }
  // The slot it waits on and the memory that holds it (the owner's).
  uint32_t slot() const { return _slot; }
  tStatusPushMemoryManager* statusPushMemory() const { return _memory; }
  bool abortRequested() const { return _abort.get() != 0; }
  uint32_t timeout() const { return _timeout; }
  uint32_t writesSinceStart() const { return _writesSinceStart; }
  uint8_t lastSequenceByte() const { return _lastSequence; }
  volatile uint32_t* dataWord() const { return _dataWord; }
  volatile uint32_t* trailerWord() const { return _trailerWord; }

 private:
  using tWait = uint32_t (tLintelOutputHWTSPController::*)(tStatus2& status);

  uint8_t sequenceByte() const { return static_cast<uint8_t>(nDeviceMemory::loadWord(_trailerWord) & 0xFF); }
  uint32_t pushedWord() const { return nDeviceMemory::loadWord(_dataWord); }
  bool timerExpired() const { return _activeTimer != nullptr && _activeTimer->hasExpired(); }
  uint32_t spinWait(tStatus2& status) { return spinningWait(false, status); }
  uint32_t yieldWait(tStatus2& status) { return spinningWait(true, status); }
  uint32_t spinningWait(bool yield, tStatus2& status);
  uint32_t eventWait(tStatus2& status);
  void lateCheck(uint8_t before, tStatus2& status);

  tEfficientTimer _timer;
  uint32_t _timeout = nOutputHWTSP::kNoTimeout;
  tSyncAtomicU32 _abort{0};
  tEfficientTimer* _activeTimer = nullptr;
  uint32_t _waitMode = nOutputHWTSP::kWaitSpin;
  tWait _wait = nullptr;
  uint32_t _tolerate = 0;
  uint32_t _writesSinceStart = 0;
  uint32_t _reportThreshold = nOutputHWTSP::kDefaultReportThreshold;
  volatile uint32_t* _dataWord = nullptr;
  volatile uint32_t* _trailerWord = nullptr;
  uint8_t _lastSequence = 0;
  uint32_t _slot;
  tStatusPushMemoryManager* _memory;
  iSync* _event;
};
