// Platform layer stand-in: a reference to a block of page-locked memory, as
// the platform layer hands out for buffers a device may see (a simulated
// board's register window among them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/poolTag.h"

namespace nPlatformHarness {
// Page-locked blocks are counted in the allocation harness under this tag.
inline constexpr uint32_t kPageLockedTag = makePoolTag("HOBl");

// Told of every page-locked block right after it is allocated and right
// before it is freed (a tool that watches a simulated board's window, which
// is such a block). One observer at a time; null removes it.
using tPageLockedObserver = void (*)(void* context, void* block, size_t bytes, bool allocated);
void setPageLockedObserver(tPageLockedObserver observer, void* context);
}  // namespace nPlatformHarness

class tMemBlockReferenceBase {
 public:
  tMemBlockReferenceBase() = default;
  ~tMemBlockReferenceBase() { free(); }
  tMemBlockReferenceBase(const tMemBlockReferenceBase&) = delete;
  tMemBlockReferenceBase& operator=(const tMemBlockReferenceBase&) = delete;

  // Zero-filled page-locked memory of `bytes` bytes whose start is a
  // multiple of the alignment (a power of two up to 4096). A block held
  // before is freed first. False, with the status (when it holds no error)
  // set to kErrSupportAllocationFailed, when no memory is left;
  // kErrValueTooLarge for a bad alignment.
  bool allocatePageLocked(size_t bytes, uint32_t flags, uint32_t alignment, int32_t& status);
  void free();

  void* getPageLockedPointer() const { return _aligned; }
  size_t getSize() const { return _bytes; }

 private:
  void* _block = nullptr;
  void* _aligned = nullptr;
  size_t _bytes = 0;
};
