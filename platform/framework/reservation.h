// Driver-framework stand-in: reservation strategies and leaf pools.
//
// A leaf pool is what a board driver parks in the resource pool: one
// resource (a primitive) behind a reservation strategy that decides who may
// have it. The resource pool hands a leaf pool the rest of the identifier
// chain it was reserved with (the selector after the head that named the
// pool; null when there is none); the strategy reads it.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQWEG100 {

class iRuntimeFacade;

class iReservationStrategy {
 public:
  // Non-zero when granted. A refusal leaves its reason in the status.
  virtual uint32_t reserve(iResourceIdentifier* selector, tStatus2& status) = 0;
  virtual void release(iResourceIdentifier* selector, tStatus2& status) = 0;

 protected:
  ~iReservationStrategy() = default;
};

// One owner at a time; a second reservation is refused as busy
// (kErrResourceBusy).
class tExclusiveReservationStrategy : public iReservationStrategy {
 public:
  uint32_t reserve(iResourceIdentifier* selector, tStatus2& status) override;
  // A release of what is not reserved gives kErrResourceNotReserved and changes
  // nothing.
  void release(iResourceIdentifier* selector, tStatus2& status) override;
  bool isReserved() const { return _reserved; }

 private:
  bool _reserved = false;
};

// Anyone, any number of times.
class tUnrestrictedReservationStrategy : public iReservationStrategy {
 public:
  uint32_t reserve(iResourceIdentifier*, tStatus2& status) override { return status.isFatal() ? 0 : 1; }
  void release(iResourceIdentifier*, tStatus2&) override {}
};

// Lines or channels by mask: the selector is a tMaskedIdentifier (another
// kind, or none: kErrWrongClass); a mask of 0 is refused (kErrValueTooLarge); a
// mask that overlaps what is reserved is busy (kErrResourceBusy). A release
// must name lines that are all reserved (else kErrResourceNotReserved, nothing
// released).
class tMaskedReservationStrategy : public iReservationStrategy {
 public:
  uint32_t reserve(iResourceIdentifier* selector, tStatus2& status) override;
  void release(iResourceIdentifier* selector, tStatus2& status) override;
  uint32_t getReservedMask() const { return _reserved; }

 private:
  uint32_t _reserved = 0;
};

class iLeafResourcePool : public virtual tObject {
 public:
  // The pool now held by the owner (this one, or a member that the pool
  // chose), or null with the reason in the status.
  virtual iLeafResourcePool* reserveResource(iResourceIdentifier* selector, iRuntimeFacade* owner,
                                             tStatus2& status) = 0;
  virtual void releaseResource(iResourceIdentifier* selector, iRuntimeFacade* owner, tStatus2& status) = 0;
  // True when the pool has no resource to hand out.
  virtual bool isEmpty() const = 0;

  VQ_OBJECT_CASTS(iLeafResourcePool, tObject)
};

// A leaf pool that asks its strategy.
class tLeafResourcePool : public iLeafResourcePool {
 public:
  iLeafResourcePool* reserveResource(iResourceIdentifier* selector, iRuntimeFacade* owner, tStatus2& status) override;
  void releaseResource(iResourceIdentifier* selector, iRuntimeFacade* owner, tStatus2& status) override;

  VQ_OBJECT_CASTS(tLeafResourcePool, iLeafResourcePool)

 protected:
  virtual iReservationStrategy& strategy() = 0;
};

}  // namespace nVQWEG100

using nVQWEG100::iLeafResourcePool;
using nVQWEG100::iReservationStrategy;
using nVQWEG100::tExclusiveReservationStrategy;
using nVQWEG100::tLeafResourcePool;
using nVQWEG100::tMaskedReservationStrategy;
using nVQWEG100::tUnrestrictedReservationStrategy;
