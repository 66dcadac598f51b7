/*
 * Hands out zeroed pool memory at a requested alignment, keeping the pool's own address for
 * freeing beside the aligned one for users, and tells an observer of each block.
 */
#include "hob/memBlock.h"

#include <cstring>

#include "kernel/pool.h"

namespace nPlatformHarness {
namespace {
tPageLockedObserver gObserver = nullptr;
void* gObserverContext = nullptr;
}  // namespace

void setPageLockedObserver(tPageLockedObserver observer, void* context) {
  gObserver = observer;
  gObserverContext = context;
}
}  // namespace nPlatformHarness

bool tMemBlockReferenceBase::allocatePageLocked(size_t bytes, uint32_t, uint32_t alignment, int32_t& status) {
  // Done before the checks, so a failed request leaves the reference empty.
  free();
  if (alignment == 0 || alignment > 4096 || (alignment & (alignment - 1)) != 0) {
    if (status >= 0) status = -50005;
    return false;
  }
  // The extra bytes leave room for rounding up; a sum that wraps is refused.
  size_t total = bytes + alignment;
  if (total < bytes) {
    if (status >= 0) status = -52000;
    return false;
  }
  void* block = ExAllocatePoolWithTag(NonPagedPoolNx, total, nPlatformHarness::kPageLockedTag);
  if (block == nullptr) {
    if (status >= 0) status = -52000;
    return false;
  }
  auto at = reinterpret_cast<uintptr_t>(block);
  // For example, 0x1010 with alignment 0x100 becomes 0x110F, then 0x1100.
  at = (at + alignment - 1) & ~uintptr_t{alignment - 1};
  _block = block;
  _aligned = reinterpret_cast<void*>(at);
  _bytes = bytes;
  std::memset(_aligned, 0, bytes);
  if (nPlatformHarness::gObserver != nullptr)
    nPlatformHarness::gObserver(nPlatformHarness::gObserverContext, _aligned, _bytes, true);
  return true;
}

void tMemBlockReferenceBase::free() {
  // Told first, while the memory is still valid.
  if (_block != nullptr && nPlatformHarness::gObserver != nullptr)
    nPlatformHarness::gObserver(nPlatformHarness::gObserverContext, _aligned, _bytes, false);
  if (_block != nullptr) ExFreePoolWithTag(_block, nPlatformHarness::kPageLockedTag);
  _block = nullptr;
  _aligned = nullptr;
  _bytes = 0;
}
