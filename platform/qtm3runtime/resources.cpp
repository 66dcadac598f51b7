/*
 * Builds and tears down the runtime's resource objects for PCI and USB boards and counts them by
 * kind in one process-wide book. The factories are thin: each hands its parameter record, with a
 * verdict on the pointers the record must carry, to make, and each destroy form goes to
 * destroyMade. The tQTM3Resources calls read the counters and arm the failures that those two
 * templates then act out. The book is read and changed under its lock, while a resource's
 * destructor runs after the lock is dropped.
 */
#include "qtm3runtime/resources.h"

#include <cstring>
#include <mutex>
#include <new>

#include "hob/memory.h"

namespace nVQQTM3R100 {

namespace {
constexpr const char* kSource = "qtm3Resources";

// One runtime per process; boards that run at once share its book.
struct tBook {
  std::mutex lock;
  uint32_t live[kQTM3ResourceKinds] = {};
  uint32_t created[kQTM3ResourceKinds] = {};
  uint32_t destroyed[kQTM3ResourceKinds] = {};
  uint32_t refusals = 0;
  int32_t refusalCode = 0;
  uint32_t passesBeforeRefusal = 0;
  int32_t destroyCode = 0;
  // What the runtime made and has not destroyed.
  static constexpr uint32_t kMaxLive = 512;
  const tQTM3Resource* made[kMaxLive] = {};
};
tBook& book() {
  static tBook b;
  return b;
}
// Turns a kind into an index of the per-kind counters. The range is not checked, so a kind's value
// must stay below kQTM3ResourceKinds.
uint32_t at(tQTM3ResourceKind kind) { return static_cast<uint32_t>(kind); }

void refuse(int32_t code, tStatus2& status, uint32_t line) {
  status.setCode(code, kQTM3RuntimeComponent, kSource, line);
}

// The one creation path: a refusal asked for, a record that lacks what it
// must carry, memory, and the book.
template <class tResource, class tParameters>
tResource* make(const tParameters& p, bool sound, tStatus2& status) {
  // A failed status ends the call before the book is read, so it spends neither a pass nor a
  // refusal.
  if (status.isFatal()) return nullptr;
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  // Passes are spent before refusals. refuseNth(3, code) sets 2 passes and 1 refusal: two
  // creations go on, the third fails with the code, and the fourth is normal again. A pass is
  // spent even when the creation then fails on its record or on memory.
  if (b.refusals != 0 && b.passesBeforeRefusal != 0) {
    --b.passesBeforeRefusal;
  } else if (b.refusals != 0) {
    --b.refusals;
    refuse(b.refusalCode, status, __LINE__);
    return nullptr;
  }
  if (!sound) {
    refuse(kQTM3ResourceMissingObject, status, __LINE__);
    return nullptr;
  }
  uint32_t free = tBook::kMaxLive;
  // The limit itself marks that no slot was found, so the loop stops at the first empty slot or
  // leaves free at 512.
  for (uint32_t i = 0; i < tBook::kMaxLive && free == tBook::kMaxLive; ++i)
    if (b.made[i] == nullptr) free = i;
  // A full book is treated as lack of memory, before anything is allocated. A resource without a
  // slot could not be found again by destroyMade and would never be freed.
  void* block = free == tBook::kMaxLive ? nullptr : _memNewUsingCRT(sizeof(tResource), 4);
  if (block == nullptr) {
    refuse(kQTM3ResourceNoMemory, status, __LINE__);
    return nullptr;
  }
  tResource* resource = ::new (block) tResource(p);
  b.made[free] = resource;
  // The counters use the kind that the object itself reports, so creation and destruction count
  // under the same index.
  ++b.live[at(resource->kind())];
  ++b.created[at(resource->kind())];
  return resource;
}

// The reverse of make. It does not test the incoming status, so teardown goes on after an earlier
// error. Null, or an address that is not in the book, changes nothing.
template <class tResource>
void destroyMade(tResource* resource, tStatus2& status) {
  if (resource == nullptr) return;
  tBook& b = book();
  {
    std::lock_guard<std::mutex> guard(b.lock);
    bool found = false;
    for (const tQTM3Resource*& slot : b.made) {
      if (slot == resource) {
        slot = nullptr;
        found = true;
      }
    }
    if (!found) return;
    // The requested error is only reported: the resource is still taken out of the book and freed.
    // Clearing the code limits it to one destruction.
    if (b.destroyCode != 0) {
      refuse(b.destroyCode, status, __LINE__);
      b.destroyCode = 0;
    }
    --b.live[at(resource->kind())];
    ++b.destroyed[at(resource->kind())];
  }
  // Runs outside the lock, so a destructor that called back into this runtime would not meet a
  // mutex its own thread holds. The address has already left the book, so no other call can find
  // it there.
  resource->~tResource();
  _memDelete(resource);
}
}  // namespace

// The copied record still points at the caller's description and DMA record. The body copies both
// into members and redirects the pointers, so those originals need not outlive the call. As the
// pointers then lead into this object, a memberwise copy of it would still refer to the first one.
iKernelTransferResource::iKernelTransferResource(const tLINTELKernelTransferResourceParameter& p)
    : tQTM3Resource(tQTM3ResourceKind::kernelTransfer), _p(p) {
  if (p.description != nullptr) _description = *p.description;
  // The caller's DMA record must hold at least sizeof _dmaRecord bytes, since that many are read
  // whatever its real length.
  if (p.dmaRecord != nullptr) std::memcpy(_dmaRecord, p.dmaRecord, sizeof _dmaRecord);
  _p.description = &_description;
  // Stays null when none was given, so a reader can tell a missing DMA record from a present one.
  _p.dmaRecord = p.dmaRecord != nullptr ? _dmaRecord : nullptr;
}

iMappedIOResource* tMappedIOResourceFactory::create(uint64_t address, uint32_t a, uint32_t b, uint32_t c,
                                                    uint32_t d, uint32_t e, uint32_t flag, tStatus2& status) {
  // This record carries no pointer that could be missing, so it always passes the soundness check;
  // a requested refusal or lack of memory can still stop it.
  return make<iMappedIOResource>(tMappedIOParameters{address, a, b, c, d, e, flag}, true, status);
}
void tMappedIOResourceFactory::destroy(iMappedIOResource* resource, tStatus2& status) { destroyMade(resource, status); }

iKernelTransferResource* tKernelTransferResourceFactory::createKernelTransferResource(
    const tLINTELKernelTransferResourceParameter& p, tStatus2& status) {
  // Only the description is required; a record without DMA data is accepted.
  return make<iKernelTransferResource>(p, p.description != nullptr, status);
}
void tKernelTransferResourceFactory::destroyKernelTransferResource(iKernelTransferResource* resource,
                                                                   tStatus2& status) {
  destroyMade(resource, status);
}

iCounterResource* tCounterResourceFactory::createCounterResource(const tCounterResourceParameterLintelPCIe& p,
                                                                 tStatus2& status) {
  return make<iCounterResource>(p, p.counter != nullptr, status);
}
void tCounterResourceFactory::destroyCounterResource(iCounterResource* resource, tStatus2& status) {
  destroyMade(resource, status);
}

iFREQOUTResource* tFREQOUTResourceFactory::createFREQOUTResource(const tFREQOUTResourceParameterPCIUniversal& p,
                                                                 tStatus2& status) {
  return make<iFREQOUTResource>(p, p.triggers != nullptr, status);
}
void tFREQOUTResourceFactory::destroyFREQOUTResource(iFREQOUTResource* resource, tStatus2& status) {
  destroyMade(resource, status);
}

iDigitalInputFilterLineResource* tDigitalInputFilterLineResourceFactory::createFilterResource(
    const tDigitalInputFilterLineResourceParameterPCIUniversal& p, tStatus2& status) {
  return make<iDigitalInputFilterLineResource>(p, p.di != nullptr, status);
}
void tDigitalInputFilterLineResourceFactory::destroy(iDigitalInputFilterLineResource* resource, tStatus2& status) {
  destroyMade(resource, status);
}

iTriggerFilterLineResource* tTriggerFilterLineResourceFactory::createFilterResource(
    const tTriggerFilterLineResourceParameterPCIUniversal& p, tStatus2& status) {
  return make<iTriggerFilterLineResource>(p, p.triggers != nullptr, status);
}
void tTriggerFilterLineResourceFactory::destroy(iTriggerFilterLineResource* resource, tStatus2& status) {
  destroyMade(resource, status);
}

// --- A USB board's resources ---------------------------------------------------------

iBraidCounterResource* tCounterResourceFactory::createCounterResource(const tCounterResourceParameterBraid& p,
                                                                      tStatus2& status) {
  // Besides the transport and pool that the other USB resources need, a counter must have the
  // manager that moves its buffered data.
  const bool sound = p.transport != nullptr && p.btidPool != nullptr && p.bulkTransferManager != nullptr;
  return make<iBraidCounterResource>(p, sound, status);
}
void tCounterResourceFactory::destroyCounterResource(iBraidCounterResource* resource, tStatus2& status) {
  destroyMade(resource, status);
}

iBraidFREQOUTResource* tFREQOUTResourceFactory::createFREQOUTResource(const tFREQOUTResourceParameterBraid& p,
                                                                      tStatus2& status) {
  return make<iBraidFREQOUTResource>(p, p.transport != nullptr && p.btidPool != nullptr, status);
}
void tFREQOUTResourceFactory::destroyFREQOUTResource(iBraidFREQOUTResource* resource, tStatus2& status) {
  destroyMade(resource, status);
}

iBraidDigitalInputFilterLineResource* tDigitalInputFilterLineResourceFactory::createFilterResource(
    const tFilterLineResourceParameterBraid& p, tStatus2& status) {
  return make<iBraidDigitalInputFilterLineResource>(p, p.transport != nullptr && p.btidPool != nullptr, status);
}
void tDigitalInputFilterLineResourceFactory::destroy(iBraidDigitalInputFilterLineResource* resource, tStatus2& status) {
  destroyMade(resource, status);
}

iBraidTriggerFilterLineResource* tTriggerFilterLineResourceFactory::createFilterResource(
    const tFilterLineResourceParameterBraid& p, tStatus2& status) {
  return make<iBraidTriggerFilterLineResource>(p, p.transport != nullptr && p.btidPool != nullptr, status);
}
void tTriggerFilterLineResourceFactory::destroy(iBraidTriggerFilterLineResource* resource, tStatus2& status) {
  destroyMade(resource, status);
}

uint32_t tQTM3Resources::live(tQTM3ResourceKind kind) {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.live[at(kind)];
}
// Adds up the kinds under one hold of the lock, so the total belongs to a single moment; summing
// separate live calls could mix several.
uint32_t tQTM3Resources::liveTotal() {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  uint32_t total = 0;
  for (uint32_t n : b.live) total += n;
  return total;
}
// Destruction does not lower this count: for each kind, live equals created minus destroyed.
uint32_t tQTM3Resources::created(tQTM3ResourceKind kind) {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.created[at(kind)];
}
uint32_t tQTM3Resources::destroyed(tQTM3ResourceKind kind) {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.destroyed[at(kind)];
}
void tQTM3Resources::refuseNext(uint32_t count, int32_t code) {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  b.refusals = count;
  b.refusalCode = code;
  // Drops a countdown left by refuseNth, so the refusals start with the very next creation.
  b.passesBeforeRefusal = 0;
}
void tQTM3Resources::failNextDestroy(int32_t code) {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  // There is room for one code: a second request replaces the first, and 0 withdraws it.
  b.destroyCode = code;
}
// Counts from 1, so refuseNth(1, code) hits the next creation. An n of 0 cancels the request, and
// its separate case keeps n - 1 from wrapping to 4294967295.
void tQTM3Resources::refuseNth(uint32_t n, int32_t code) {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  b.refusals = n != 0 ? 1 : 0;
  b.refusalCode = code;
  b.passesBeforeRefusal = n != 0 ? n - 1 : 0;
}

}  // namespace nVQQTM3R100
