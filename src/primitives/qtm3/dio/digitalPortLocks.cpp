/*
 * Opens the writer lock and then the reader lock with the same parameters; without the first the
 * second is not tried, and a non-negative code becomes kErrSupportAllocationFailed.
 */
#include "primitives/qtm3/dio/digitalPortLocks.h"

#include "support/status.h"

namespace nVQTESSP100 {

void tDigitalPortLocks::open(tStatus2& status, const char* file, uint32_t line) {
  if (failed(status)) return;
  tSyncParameters lock;  // kind 1, variant 0: a lock without time limit
  int32_t code = 0;
  _writer = syncOpen(lock, &code);
  if (_writer != nullptr) _reader = syncOpen(lock, &code);
  if (!opened()) setStatus(status, code < 0 ? code : kErrSupportAllocationFailed, file, line);
}

}  // namespace nVQTESSP100
