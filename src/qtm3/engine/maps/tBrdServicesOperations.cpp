// The one edit of 0x12 that its four users share: under their common lock,
// so that one user's flush never carries half of another's edit.
#include "regmaps/qtm3/tBrdServices.h"

#include "support/status.h"

void tBrdServices::writeReg12Bits(uint32_t mask, uint32_t bits, bool force, tStatus2* status) {
  if (failed(status)) return;
  if (mask > 0xFFu) {
    setStatus(status, kErrValueTooLarge, "tBrdServices", __LINE__);
    return;
  }
  tSyncScope locked(reg12Lock);
  reg12.set((reg12.softCopy() & ~mask) | (bits & mask), status);
  reg12.flush(status, force);
}
