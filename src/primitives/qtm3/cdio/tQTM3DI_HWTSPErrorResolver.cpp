/*
 * Reduces a pushed status word to at most one error and leaves an already failed status alone:
 * 0x03000000, with both bits set, reports only the overrun.
 */
#include "primitives/qtm3/cdio/tQTM3DI_HWTSPErrorResolver.h"

#include "support/status.h"

namespace nVQTESSP100 {

void tQTM3DI_HWTSPErrorResolver::resolve(uint32_t statusWord, uint32_t, uint32_t, tStatus2& status) {
  if (failed(status)) return;
  if ((statusWord & (1u << kOverrunBit)) != 0) {
    setStatus(status, kErrDIHWTSPSampleClockOverrun, kSource, __LINE__);
  } else if ((statusWord & (1u << kMissedBit)) != 0) {
    setStatus(status, kErrHWTSPSampleMissed, kSource, __LINE__);
  }
}

}  // namespace nVQTESSP100
