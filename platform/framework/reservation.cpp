/*
 * Decides who may hold a resource, either with a single flag or with bit masks recorded per owner,
 * and lets a leaf pool pass its calls on to whichever strategy it has. A reservation does nothing
 * on a failed status, while a release runs whatever the status holds, so a teardown can still give
 * things back. Nothing here takes a lock, so callers must keep calls on one strategy from
 * overlapping.
 */
#include "framework/reservation.h"

#include "framework/frameworkStatus.h"

namespace nVQWEG100 {

namespace {
constexpr const char* kFile = "tReservationStrategy";
}  // namespace

uint32_t tExclusiveReservationStrategy::reserve(iResourceIdentifier*, tStatus2& status) {
  if (frameworkFailed(status)) return 0;
  if (_reserved) {
    frameworkRaise(status, kFrameworkResourceBusy, kFile, __LINE__);
    return 0;
  }
  _reserved = true;
  return 1;
}

void tExclusiveReservationStrategy::release(iResourceIdentifier*, tStatus2& status) {
  if (!_reserved) {
    frameworkRaise(status, kFrameworkNotReserved, kFile, __LINE__);
    return;
  }
  _reserved = false;
}

namespace {

// The mask of a masked selector, or 0 with kErrWrongClass.
uint32_t maskOf(iResourceIdentifier* selector, tStatus2& status) {
  const auto* masked = objectCast<tMaskedIdentifier>(static_cast<tObject*>(selector));
  if (masked == nullptr) {
    frameworkRaise(status, kFrameworkWrongClass, kFile, __LINE__);
    return 0;
  }
  return masked->getMask();
}

}  // namespace

uint32_t tMaskedReservationStrategy::getReservedMask() const {
  uint32_t mask = 0;
  for (size_t i = 0; i < _records.size(); ++i) mask |= _records[i].mask;
  return mask;
}

uint32_t tMaskedReservationStrategy::getReservedMask(const iRuntimeFacade* owner) const {
  uint32_t mask = 0;
  for (size_t i = 0; i < _records.size(); ++i)
    if (_records[i].owner == owner) mask |= _records[i].mask;
  return mask;
}

uint32_t tMaskedReservationStrategy::reserveFor(iResourceIdentifier* selector, const iRuntimeFacade* owner,
                                                tStatus2& status) {
  if (frameworkFailed(status)) return 0;
  const uint32_t mask = maskOf(selector, status);
  if (frameworkFailed(status)) return 0;
  if (mask == 0) {
    frameworkRaise(status, kFrameworkValueTooLarge, kFile, __LINE__);
    return 0;
  }
  // Tests against the lines of all owners, the asker included: with 0x0F held, a request for 0x18
  // shares 0x08 and is refused, even to the owner of 0x0F. Records therefore never share a bit.
  if ((mask & getReservedMask()) != 0) {
    frameworkRaise(status, kFrameworkResourceBusy, kFile, __LINE__);
    return 0;
  }
  if (!_records.append(tRecord{owner, mask})) {
    frameworkRaise(status, kFrameworkOutOfMemory, kFile, __LINE__);
    return 0;
  }
  return 1;
}

void tMaskedReservationStrategy::releaseFor(iResourceIdentifier* selector, const iRuntimeFacade* owner,
                                            tStatus2& status) {
  // A local status keeps an earlier error in the caller's status from looking like a failed mask
  // lookup, which would skip the release.
  tStatus2 local;
  const uint32_t mask = maskOf(selector, local);
  if (frameworkFailed(local)) {
    if (statusMergeTakes(status.getCode(), local.getCode())) status._assign(local);
    return;
  }
  // A mask of 0 skips the loop, since it would fit within any record and count as released.
  for (size_t i = _records.size(); mask != 0 && i-- > 0;) {
    tRecord& record = _records[i];
    // Bits outside the record rule it out, so 0x03 can't be released in one call if 0x01 and 0x02
    // were granted separately. Released from 0x0F, it leaves 0x0C.
    if (record.owner != owner || (mask & ~record.mask) != 0) continue;
    record.mask &= ~mask;
    if (record.mask == 0) _records.removeAt(i);
    return;
  }
  frameworkRaise(status, kFrameworkNotReserved, kFile, __LINE__);
}

iLeafResourcePool* tLeafResourcePool::reserveResource(iResourceIdentifier* selector, iRuntimeFacade* owner,
                                                      tStatus2& status) {
  if (frameworkFailed(status)) return nullptr;
  if (strategy().reserveFor(selector, owner, status) == 0) return nullptr;
  if (frameworkFailed(status)) {
    // A grant that came with an error is no grant: give it back.
    tStatus2 dropped;
    strategy().releaseFor(selector, owner, dropped);
    return nullptr;
  }
  return this;
}

void tLeafResourcePool::releaseResource(iResourceIdentifier* selector, iRuntimeFacade* owner, tStatus2& status) {
  strategy().releaseFor(selector, owner, status);
}

}  // namespace nVQWEG100
