/*
 * Shares several equal member pools behind one leaf pool. The strategy picks a member and records
 * it in the selector's current index; reserveResource reads that index to return the member, and
 * release uses it to find the member again. A selector must therefore keep its current index
 * unchanged between reservation and release.
 */
#include "supervisors/tInterchangeableResourcePool.h"

#include "supervisors/tModuleIdentifiers.h"
#include "support/status.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kSource = "tInterchangeableResourcePool";

tMutableNumberIdentifier* selectorOf(iResourceIdentifier* selector) {
  return objectCast<tMutableNumberIdentifier>(static_cast<tObject*>(selector));
}

// A member's own reservation: granted when it hands itself (or a member of
// its own) out.
bool reserveMember(iLeafResourcePool& member, tMutableNumberIdentifier& selector, tStatus2& status) {
  return member.reserveResource(selector.getNextIdentifier(), nullptr, status) != nullptr && !failed(status);
}

}  // namespace

uint32_t tInterchangeableReservationStrategy::reserve(iResourceIdentifier* identifier, tStatus2& status) {
  if (failed(status)) return 0;
  tMutableNumberIdentifier* selector = selectorOf(identifier);
  if (selector == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
    return 0;
  }
  // The current index decides, not the requested one. As a signed value kAnyMember is -1 and
  // starts the walk, while 0xFFFFFFFE is -2 and is refused.
  const auto index = static_cast<int32_t>(selector->getCurrentIndex());
  if (index < -1) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return 0;
  }
  const uint32_t count = _pool.memberCount();
  if (index >= 0) {
    if (static_cast<uint32_t>(index) >= count) {
      setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
      return 0;
    }
    return reserveMember(*_pool.member(static_cast<uint32_t>(index)), *selector, status) ? 1 : 0;
  }
  // Keeps the busy answers of skipped members out of status. With members 0 and 1 busy and 2 free,
  // the caller sees success and a current index of 2.
  tStatus2 scratch;
  for (uint32_t i = 0; i < count; ++i) {
    if (reserveMember(*_pool.member(i), *selector, scratch)) {
      selector->setCurrentIndex(i);
      mergeStatus(status, scratch);
      return 1;
    }
    // Busy: try the next. Any other error ends the walk (the later members
    // would refuse on it at once) and is what the caller sees.
    if (scratch.getCode() != kErrResourceBusy) break;
    scratch.clear();
  }
  // If every member was busy, or there are none, scratch is good here and the next line reports
  // busy. After a break it carries the error that ended the walk.
  mergeStatus(status, scratch);
  if (!failed(status)) setStatus(status, kErrResourceBusy, kSource, __LINE__);
  return 0;
}

void tInterchangeableReservationStrategy::release(iResourceIdentifier* identifier, tStatus2& status) {
  // The release is attempted even when status already holds a failure, so an earlier error does
  // not keep the member reserved.
  tStatus2 scratch;
  tMutableNumberIdentifier* selector = selectorOf(identifier);
  if (selector == nullptr) {
    setStatus(scratch, kErrWrongClass, kSource, __LINE__);
  } else if (selector->getCurrentIndex() >= _pool.memberCount()) {
    setStatus(scratch, kErrIndexOutOfRange, kSource, __LINE__);
  } else {
    _pool.member(selector->getCurrentIndex())->releaseResource(selector->getNextIdentifier(), nullptr, scratch);
    // Reset only on success, so that a failed release can be repeated on the same member. A
    // selector that asked for -1 and held 2 goes back to -1.
    if (!failed(scratch)) selector->setCurrentIndex(selector->getRequestedIndex());
  }
  mergeStatus(status, scratch);
}

iLeafResourcePool* tInterchangeableResourcePool::reserveResource(iResourceIdentifier* identifier,
                                                                 iRuntimeFacade* owner, tStatus2& status) {
  if (failed(status)) return nullptr;
  if (tLeafResourcePool::reserveResource(identifier, owner, status) == nullptr || failed(status)) return nullptr;
  tMutableNumberIdentifier* selector = selectorOf(identifier);
  if (selector == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
    return nullptr;
  }
  return member(selector->getCurrentIndex());
}

// A pool without members answers false.
bool tInterchangeableResourcePool::isEmpty() const {
  for (iLeafResourcePool* each : _members)
    if (each->isEmpty()) return true;
  return false;
}

// Only the pointer is stored, so the member must outlive its use here. Its position in the order
// of adding is the index selectors name it by.
void tInterchangeableResourcePool::addMemberPool(iLeafResourcePool* pool, tStatus2& status) {
  if (failed(status)) return;
  if (pool == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Members are named by 32-bit indices, -1 meaning any.
  if (_members.size() >= 0xFFFFFFFFu) {
    setStatus(status, kErrCountTooLarge, kSource, __LINE__);
    return;
  }
  if (!_members.push_back(pool)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

}  // namespace nVQTESSL100
