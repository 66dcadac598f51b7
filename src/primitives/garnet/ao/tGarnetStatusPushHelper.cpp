#include "primitives/garnet/ao/tGarnetStatusPushHelper.h"

#include "hob/time.h"
#include "support/status.h"

namespace nVQTESSP100 {

void tGarnetStatusPushHelper::beginHandshake(const volatile uint32_t* wordA, const volatile uint32_t* wordB) {
  _wordA = wordA;
  _wordB = wordB;
  _initialA = wordA == nullptr ? 0 : lowByte(wordA);
  _initialB = wordB == nullptr ? 0 : lowByte(wordB);
}

bool tGarnetStatusPushHelper::waitForMaskedValue(const tEfficientTimer& timer, tStatus2& status) const {
  if (_watched == nullptr) return false;
  while (!failed(status)) {
    if (current() == _expected) return true;
    if (timer.hasExpired()) return false;
    // The board needs the bus; a passive-level poll gives way between looks.
    tThreadUtility::yield();
  }
  return false;
}

void tGarnetStatusPushHelper::waitForBothChange(tStatus2& status) const {
  if (failed(status)) return;
  if (_wordA == nullptr || _wordB == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tEfficientTimer timer;
  timer.initializeAndStart(kHandshakeMilliseconds);
  for (;;) {
    // A look after the limit still counts: only words unmoved at the end
    // are a timeout.
    const bool expired = timer.hasExpired();
    if (lowByte(_wordA) != _initialA && lowByte(_wordB) != _initialB) return;
    if (expired) break;
    tThreadUtility::yield();
  }
  setStatus(status, kErrHWTSPWaitTimedOut, kSource, __LINE__);
}

}  // namespace nVQTESSP100
