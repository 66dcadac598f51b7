// What every leaf pool of the module adds to the framework's: whether
// anything of it is reserved now (isInUse), and, for the pools a board
// driver counts, the driver's count of granted reservations (a USB board
// suspends only when it reaches 0). The count goes up with every grant and
// down whenever a reservation went back, whatever the release reported:
// a release that failed after giving the resource back must not keep the
// count up for good, and one that gave nothing back must not lower it.
#pragma once

#include <bit>
#include <cstdint>

#include "framework/reservation.h"
#include "hob/sync.h"

namespace nVQTESSL100 {

using nVQWEG100::iRuntimeFacade;

// How much of a strategy is held now: the exclusive strategy's flag, the
// masked strategies' records, the channels of a strategy that keeps only a
// mask of them; 0 for strategies that keep no state (any number of users,
// or one the framework tracks itself).
template <class tStrategy>
uint32_t heldMark(const tStrategy& strategy) {
  if constexpr (requires { strategy.isReserved(); }) {
    return strategy.isReserved() ? 1 : 0;
  } else if constexpr (requires { strategy.recordCount(); }) {
    return strategy.recordCount();
  } else if constexpr (requires { strategy.getReservedMask(); }) {
    return static_cast<uint32_t>(std::popcount(strategy.getReservedMask()));
  } else {
    return 0;
  }
}

// The module's leaf pools derive from this one: it counts grants and
// returns around the framework's steps and answers isInUse from the
// derived pool's strategy.
class tAccountedLeafPool : public tLeafResourcePool {
 public:
  // Anything of the pool reserved now.
  bool isInUse() const { return heldNow() != 0; }
  // The driver's count of granted reservations this pool takes part in
  // (null: not counted).
  void countReservationsIn(tSyncAtomicU32* counter) { _counter = counter; }
  tSyncAtomicU32* reservationCounter() const { return _counter; }

  iLeafResourcePool* reserveResource(iResourceIdentifier* selector, iRuntimeFacade* owner,
                                     tStatus2& status) override {
    iLeafResourcePool* held = tLeafResourcePool::reserveResource(selector, owner, status);
    if (held != nullptr && _counter != nullptr) _counter->increment();
    return held;
  }
  void releaseResource(iResourceIdentifier* selector, iRuntimeFacade* owner, tStatus2& status) override {
    const uint32_t before = heldNow();
    tLeafResourcePool::releaseResource(selector, owner, status);
    if (_counter != nullptr && heldNow() < before) _counter->decrement();
  }

  VQ_OBJECT_CASTS(tAccountedLeafPool, tLeafResourcePool)

 protected:
  virtual uint32_t heldNow() const = 0;

 private:
  tSyncAtomicU32* _counter = nullptr;
};

}  // namespace nVQTESSL100
