// A leaf pool over several equal copies of one resource (the bulk endpoints
// of a USB device): a reservation gets the first free member, or the one it
// names, and its tMutableNumberIdentifier selector remembers which member
// that was until the release puts it back. The members stay their driver's.
#pragma once

#include <cstdint>

#include "framework/reservation.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"
#include "framework/runtime.h"
#include "support/tVector.h"

namespace nVQTESSL100 {

class tInterchangeableResourcePool;

// The pool's strategy: the selector must be a tMutableNumberIdentifier
// (kErrWrongClass). A named member (index >= 0) is asked alone; index -1
// walks the members in order, skipping busy ones (kErrResourceBusy) and
// stopping at any other error. An index below -1 or beyond the last member
// is kErrIndexOutOfRange; nobody free is kErrResourceBusy.
class tInterchangeableReservationStrategy final : public iReservationStrategy {
 public:
  explicit tInterchangeableReservationStrategy(tInterchangeableResourcePool& pool) : _pool(pool) {}
  uint32_t reserve(iResourceIdentifier* selector, tStatus2& status) override;
  // Gives back the member the selector holds and sets its current index back
  // to the requested one. A current index that names no member (nothing
  // held, or a stale selector) is kErrIndexOutOfRange and releases nothing.
  void release(iResourceIdentifier* selector, tStatus2& status) override;

 private:
  tInterchangeableResourcePool& _pool;
};

class tInterchangeableResourcePool final : public tLeafResourcePool {
 public:
  tInterchangeableResourcePool() = default;
  tInterchangeableResourcePool(const tInterchangeableResourcePool&) = delete;
  tInterchangeableResourcePool& operator=(const tInterchangeableResourcePool&) = delete;

  // The member the reservation got (the caller casts it to the leaf-pool type
  // it expects, as for any leaf pool).
  iLeafResourcePool* reserveResource(iResourceIdentifier* selector, iRuntimeFacade* owner, tStatus2& status) override;
  // True as soon as one member has nothing to hand out.
  bool isEmpty() const override;

  // Appends a member (kErrMissingObject for null; kErrCountTooLarge past what
  // a 32-bit index names); no memory to grow (the storage doubles) sets
  // the failure flag and kErrOutOfMemory.
  void addMemberPool(iLeafResourcePool* member, tStatus2& status);
  uint32_t memberCount() const { return static_cast<uint32_t>(_members.size()); }
  iLeafResourcePool* member(uint32_t index) const { return index < memberCount() ? _members[index] : nullptr; }
  bool containerFailed() const { return _members.failed(); }

  VQ_OBJECT_CASTS(tInterchangeableResourcePool, tLeafResourcePool)

 protected:
  iReservationStrategy& strategy() override { return _strategy; }

 private:
  tVector<iLeafResourcePool*> _members;
  tInterchangeableReservationStrategy _strategy{*this};
};

}  // namespace nVQTESSL100
