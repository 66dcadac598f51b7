// The pool kinds of a USB board whose reservation state does not tell a
// returned reservation from none: the write redirector (any number of users,
// never in use), the shared digital resources (a masked strategy shared with
// the port's own pool), the comm routing's digital resource and the power-up
// primitive. Each is the supervisors' own pool type, so their reservers cast
// it as they expect, with the board's reservation count kept around it: a
// grant counts up, a release that reports no error counts down, and never
// below what this pool granted.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/reservation.h"
#include "hob/sync.h"
#include "objects/tObject.h"
#include "support/status.h"

namespace nVQTESSL100 {

template <class tPool>
class tCountedPool final : public tPool {
 public:
  template <class... tArgs>
  explicit tCountedPool(tSyncAtomicU32* counter, tArgs&&... args)
      : tPool(static_cast<tArgs&&>(args)...), _counter(counter) {}

  iLeafResourcePool* reserveResource(iResourceIdentifier* selector, iRuntimeFacade* owner,
                                     tStatus2& status) override {
    iLeafResourcePool* held = tPool::reserveResource(selector, owner, status);
    if (held != nullptr && _counter != nullptr) {
      _granted.fetch_add(1);
      _counter->increment();
    }
    return held;
  }
  // The release runs on a status of its own: one that already held an
  // error must not keep the count up for good.
  void releaseResource(iResourceIdentifier* selector, iRuntimeFacade* owner, tStatus2& status) override {
    tStatus2 own;
    tPool::releaseResource(selector, owner, own);
    const bool returned = !failed(own);
    mergeStatus(status, own);
    if (!returned || _counter == nullptr) return;
    uint32_t was = _granted.load();
    while (was != 0 && !_granted.compare_exchange_weak(was, was - 1)) {
    }
    if (was != 0) _counter->decrement();
  }
  uint32_t granted() const { return _granted.load(); }

  VQ_OBJECT_CASTS(tCountedPool, tPool)

 private:
  tSyncAtomicU32* _counter;
  std::atomic<uint32_t> _granted{0};
};

}  // namespace nVQTESSL100
