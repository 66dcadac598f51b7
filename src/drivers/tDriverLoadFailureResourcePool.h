// The record of a board whose load failed (or that was disabled): a leaf
// pool that the driver parks in the framework's resource pool under the
// board's device GUID, so that every reservation the framework routes to
// the board reaches it and is refused with the stored code.
//
// The code is exchanged atomically: driver command 75 replaces it while
// tasks may be reserving.
#pragma once

#include <cstdint>

#include "framework/reservation.h"
#include "hob/sync.h"
#include "status/tStatus2.h"

namespace nVQTESSL100 {

class tDriverLoadFailureResourcePool final : public tLeafResourcePool, public iReservationStrategy {
 public:
  explicit tDriverLoadFailureResourcePool(int32_t code) : _code(static_cast<uint32_t>(code)) {}

  int32_t code() const { return static_cast<int32_t>(_code.get()); }
  // The code held before.
  int32_t exchangeCode(int32_t code) { return static_cast<int32_t>(_code.exchange(static_cast<uint32_t>(code))); }

  // Reports the code into the status and answers true: the board is in use
  // by its own failure.
  bool isInUse(tStatus2& status) const;
  // The pool holds no resource to hand out.
  bool isEmpty() const override { return true; }

  // Strategy face: every reservation is refused with the code.
  uint32_t reserve(iResourceIdentifier* selector, tStatus2& status) override;
  void release(iResourceIdentifier*, tStatus2&) override {}

  VQ_OBJECT_CASTS(tDriverLoadFailureResourcePool, tLeafResourcePool)

 protected:
  iReservationStrategy& strategy() override { return *this; }

 private:
  tSyncAtomicU32 _code;
};

}  // namespace nVQTESSL100
