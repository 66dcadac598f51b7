// Board services 0x12 has four users (the comm routing, both accessory
// timing controllers and the PFI helper), each with its own bits in one
// soft copy. A user holds the map's 0x12 lock from the edit of the soft copy
// through the write and the block's read-back, so that no other user's edit
// is written, or read back, in the middle of its own.
#pragma once

#include <cstdint>

#include "qtm3/engine/mapLock.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "support/status.h"

namespace nVQTESSP100 {

// The lock for a sequence that edits 0x12 more than once or edits other
// registers between the edit and the read-back.
class tShared12Scope {
 public:
  explicit tShared12Scope(tBrdServices& services) : _locked(services.reg12Lock) {}

 private:
  tSyncScope _locked;
};

// The caller holds the lock: the mask's bits take those of `bits`, written
// when they changed or the register is dirty (the start pulse, bit 6, is
// cleared in the soft copy after the write).
inline void editShared12Locked(tBrdServices& services, uint32_t mask, uint32_t bits, tStatus2& status) {
  if (failed(status)) return;
  services.reg12.write((services.reg12.softCopy() & ~mask) | (bits & mask), &status);
}

// One whole edit: lock, edit, write, read-back.
inline void editShared12(tBrdServices& services, uint32_t mask, uint32_t bits, tStatus2& status) {
  if (failed(status)) return;
  tShared12Scope locked(services);
  editShared12Locked(services, mask, bits, status);
  services.readBack(&status);
}

}  // namespace nVQTESSP100
