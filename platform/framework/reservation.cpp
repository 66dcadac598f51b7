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

uint32_t tMaskedReservationStrategy::reserve(iResourceIdentifier* selector, tStatus2& status) {
  if (frameworkFailed(status)) return 0;
  const auto* masked = objectCast<tMaskedIdentifier>(static_cast<tObject*>(selector));
  if (masked == nullptr) {
    frameworkRaise(status, kFrameworkWrongClass, kFile, __LINE__);
    return 0;
  }
  const uint32_t mask = masked->getMask();
  if (mask == 0) {
    frameworkRaise(status, kFrameworkValueTooLarge, kFile, __LINE__);
    return 0;
  }
  if ((mask & _reserved) != 0) {
    frameworkRaise(status, kFrameworkResourceBusy, kFile, __LINE__);
    return 0;
  }
  _reserved |= mask;
  return 1;
}

void tMaskedReservationStrategy::release(iResourceIdentifier* selector, tStatus2& status) {
  const auto* masked = objectCast<tMaskedIdentifier>(static_cast<tObject*>(selector));
  if (masked == nullptr) {
    frameworkRaise(status, kFrameworkWrongClass, kFile, __LINE__);
    return;
  }
  const uint32_t mask = masked->getMask();
  if (mask == 0 || (mask & ~_reserved) != 0) {
    frameworkRaise(status, kFrameworkNotReserved, kFile, __LINE__);
    return;
  }
  _reserved &= ~mask;
}

iLeafResourcePool* tLeafResourcePool::reserveResource(iResourceIdentifier* selector, iRuntimeFacade*,
                                                      tStatus2& status) {
  if (frameworkFailed(status)) return nullptr;
  if (strategy().reserve(selector, status) == 0) return nullptr;
  if (frameworkFailed(status)) {
    // A grant that came with an error is no grant: give it back.
    tStatus2 dropped;
    strategy().release(selector, dropped);
    return nullptr;
  }
  return this;
}

void tLeafResourcePool::releaseResource(iResourceIdentifier* selector, iRuntimeFacade*, tStatus2& status) {
  strategy().release(selector, status);
}

}  // namespace nVQWEG100
