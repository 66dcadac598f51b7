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
#include "framework/tFrameworkList.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQWEG100 {

class iRuntimeFacade;

class iReservationStrategy {
 public:
  // Non-zero when granted. A refusal leaves its reason in the status.
  virtual uint32_t reserve(iResourceIdentifier* selector, tStatus2& status) = 0;
  virtual void release(iResourceIdentifier* selector, tStatus2& status) = 0;
  // The same on behalf of an owner, which is what a leaf pool calls; a
  // strategy that keeps no record per owner answers as above.
  virtual uint32_t reserveFor(iResourceIdentifier* selector, const iRuntimeFacade*, tStatus2& status) {
    return reserve(selector, status);
  }
  virtual void releaseFor(iResourceIdentifier* selector, const iRuntimeFacade*, tStatus2& status) {
    release(selector, status);
  }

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
// mask that overlaps what is reserved is busy (kErrResourceBusy), and no
// memory for the record is kErrOutOfMemory. Each grant is one record (owner,
// mask). A release names lines that lie wholly within one record of the
// same owner, newest first, and clears only those; anything else
// (kErrResourceNotReserved) releases nothing, so a task whose reservation
// was refused can never free the lines another task holds.
class tMaskedReservationStrategy : public iReservationStrategy {
 public:
  uint32_t reserve(iResourceIdentifier* selector, tStatus2& status) override {
    return reserveFor(selector, nullptr, status);
  }
  void release(iResourceIdentifier* selector, tStatus2& status) override { releaseFor(selector, nullptr, status); }
  uint32_t reserveFor(iResourceIdentifier* selector, const iRuntimeFacade* owner, tStatus2& status) override;
  void releaseFor(iResourceIdentifier* selector, const iRuntimeFacade* owner, tStatus2& status) override;
  uint32_t getReservedMask() const;
  // The lines one owner holds.
  uint32_t getReservedMask(const iRuntimeFacade* owner) const;
  uint32_t recordCount() const { return static_cast<uint32_t>(_records.size()); }

 private:
  struct tRecord {
    const iRuntimeFacade* owner;
    uint32_t mask;
  };
  tFrameworkList<tRecord> _records;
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
