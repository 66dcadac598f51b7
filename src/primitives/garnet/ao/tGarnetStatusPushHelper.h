// The words a Garnet board pushes into host memory to pace AO updates, and
// the waits on them. The board writes them by DMA behind the module's back:
// every look at them is a fresh acquire load, never a cached one.
//
// The watched word: its masked low 16 bits equal `expected` once the board
// has taken the last update (the owner flips `expected` after each one).
// The handshake words A and B: both move once the board has seen a commit.
//
// The waits poll at passive level and yield between looks.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/deviceWrittenMemory.h"
#include "support/moduleNew.h"
#include "support/tEfficientTimer.h"

namespace nVQTESSP100 {

class tGarnetStatusPushHelper : public tModuleObject {
 public:
  static constexpr const char* kSource = "tGarnetStatusPushHelper";
  // How long the board may take to answer a commit (ms, time unit 3).
  static constexpr uint64_t kHandshakeMilliseconds = 100;

  explicit tGarnetStatusPushHelper(const volatile uint32_t* watched = nullptr) : _watched(watched) {}
  virtual ~tGarnetStatusPushHelper() = default;
  tGarnetStatusPushHelper(const tGarnetStatusPushHelper&) = delete;
  tGarnetStatusPushHelper& operator=(const tGarnetStatusPushHelper&) = delete;

  void setWatched(const volatile uint32_t* watched) { _watched = watched; }
  const volatile uint32_t* watched() const { return _watched; }
  void setMask(uint16_t mask) { _mask = mask; }
  void setExpected(uint16_t expected) { _expected = expected; }
  uint16_t mask() const { return _mask; }
  uint16_t expected() const { return _expected; }
  // The watched word's masked low 16 bits as the board has them now (0
  // without a word).
  uint16_t current() const {
    return _watched == nullptr ? 0
                             : static_cast<uint16_t>(static_cast<uint16_t>(nDeviceMemory::loadWord(_watched)) & _mask);
  }
  // The next update's mark: the masked bits flipped.
  void flipExpected() { _expected = static_cast<uint16_t>(_mask & ~_expected); }

  // A and B, and their low bytes as they are now (the handshake begins).
  void beginHandshake(const volatile uint32_t* wordA, const volatile uint32_t* wordB);

  // Polls until the watched bits equal `expected`, the status holds an
  // error or the timer reaches its timeout. True when the value was seen,
  // also at the last look before the timeout; raises nothing.
  bool waitForMaskedValue(const tEfficientTimer& timer, tStatus2& status) const;
  // Polls until both A and B left their initial low bytes (A first); the
  // limit run out: kErrHWTSPWaitTimedOut. Without words: kErrMissingObject.
  void waitForBothChange(tStatus2& status) const;

 private:
  static uint8_t lowByte(const volatile uint32_t* word) {
    return static_cast<uint8_t>(nDeviceMemory::loadWord(word) & 0xFF);
  }

  const volatile uint32_t* _watched;
  uint16_t _mask = 0;
  uint16_t _expected = 0;
  const volatile uint32_t* _wordA = nullptr;
  const volatile uint32_t* _wordB = nullptr;
  uint8_t _initialA = 0;
  uint8_t _initialB = 0;
};

}  // namespace nVQTESSP100
