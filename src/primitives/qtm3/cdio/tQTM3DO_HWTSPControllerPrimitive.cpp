/*
 * Sends single-point samples to the DO block one by one. Each pass of write stores a sample in the
 * data register, lets the base finish the update, and looks at the status and the abort flag
 * before the next store. Both constructors hand this block's masks to the base, which does not get
 * them through its own constructor.
 */
#include "primitives/qtm3/cdio/tQTM3DO_HWTSPControllerPrimitive.h"

#include <cstring>

#include "support/status.h"

namespace nVQTESSP100 {

namespace {
constexpr const char* kFile = "tQTM3DO_HWTSPControllerPrimitive";
}  // namespace

tQTM3DO_HWTSPControllerPrimitive::tQTM3DO_HWTSPControllerPrimitive() { setErrorMasks(kLateMask, kOverrunMask); }

tQTM3DO_HWTSPControllerPrimitive::tQTM3DO_HWTSPControllerPrimitive(iOutputTimingController* timing,
                                                                   tOutTimer* outTimer, tDO* outputs,
                                                                   tStatusPushMemoryManager* memory,
                                                                   tStatus2& status)
    : tQTM3OutputHWTSPControllerPrimitive(timing, outTimer, memory, kStatusPushSlot, status), _do(outputs) {
  setErrorMasks(kLateMask, kOverrunMask);
  // An error from the base's constructor is kept; the null map is reported only on a good status.
  if (!failed(status) && outputs == nullptr) setStatus(status, kErrMissingObject, kFile, __LINE__);
}

uint32_t tQTM3DO_HWTSPControllerPrimitive::write(uint32_t count, uint32_t, const void* samples, void*,
                                                 tStatus2& status) {
  if (failed(status) || count == 0) return 0;
  if (bridgeController() == nullptr || _do == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return 0;
  }
  if (samples == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return 0;
  }
  const auto* next = static_cast<const uint8_t*>(samples);
  uint32_t written = 0;
  while (written < count && !failed(status) && !aborted()) {
    uint32_t sample;
    // Copied bytewise, so the caller's buffer need not be aligned for uint32_t.
    std::memcpy(&sample, next + sizeof(sample) * written, sizeof(sample));
    _do->reg1C.write(sample, &status);
    // A failed store is not counted, and no update is finished for it.
    if (failed(status)) break;
    finishUpdate(status);
    ++written;
  }
  // Reached however the loop ends, so the base can compare the updates made with those asked for.
  endAbortedWrite(written, count, status);
  return written;
}

}  // namespace nVQTESSP100
