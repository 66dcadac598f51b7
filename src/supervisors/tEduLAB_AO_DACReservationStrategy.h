// The student device's AO channels, shared between two uses: one bit per
// channel and use in one mask (bits 0 to 3: channels 0 to 3 in mode 0,
// bits 4 to 7: in mode 5). A reservation names its bit with a
// tMaskedIdentifier (another kind: kErrWrongClass). Refused, in this order:
// a bit already reserved, one channel in both uses, a bit of 0x33 beside a
// bit of 0xC0 (kErrResourceBusy); mode-0 and mode-5 channels at once
// (kErrEduLABAOModesMixed). The remote driver makes one for all the device's
// AO leaf pools, so the mask spans every task on the device.
#pragma once

#include <cstdint>

#include "framework/reservation.h"

namespace nVQTESSL100 {

class tEduLAB_AO_DACReservationStrategy final : public iReservationStrategy {
 public:
  uint32_t reserve(iResourceIdentifier* selector, tStatus2& status) override;
  // Clears the selector's bits (the resource pool only lets an owner give
  // back what it holds).
  void release(iResourceIdentifier* selector, tStatus2& status) override;
  uint32_t getReservedMask() const { return _reserved; }

 private:
  uint32_t _reserved = 0;
};

}  // namespace nVQTESSL100
