/*
 * Obtains physical memory for DMA, describes it by an MDL and shares it between handles through a
 * counter kept in non-paged pool. The kind stored when a block is made selects the matching
 * teardown when the last handle lets go. System-space mappings are a separate step: what
 * mapPartialMdl hands out must return through unmapPartialMdl while the block still holds its
 * memory. The allocator adds the bus's address limit and then calls the block, whereas the page
 * list calls the block directly and keeps one mapping for its lifetime.
 */
#include "support/tDMAMemory.h"

#include <atomic>
#include <cstring>

#include "kernel/pool.h"
#include "support/status.h"

namespace {

constexpr uint32_t kDMATag = makePoolTag("ahob");
// An MDL keeps its byte count in 32 bits, so a larger size could not be described.
constexpr uint64_t kLargestBlock = 0xFFFFFFFF;

// The fixed report sources of this layer (stored records are compared
// against them).
constexpr const char* kMemorySource = "quarks/memory";
constexpr uint32_t kBlockAllocationLine = 721;
constexpr const char* kConfigurationSource = "protons/dma/tDMAConfiguration";
constexpr const char* kPageListSource = "tqtm3pagelist";
constexpr uint32_t kPageListTwiceLine = 45;

// Mapping into system space: cached, no address asked for, a null result
// rather than a bug check, normal priority and no execute.
constexpr ULONG kMappingPriority = NormalPagePriority | MdlMappingNoExecute;

void* mapIntoSystemSpace(MDL* mdl) {
  // MmBuildMdlForNonPagedPool sets the second flag, so a contiguous block returns the address it
  // already has. Mapping such an MDL again is not allowed.
  if (mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) return mdl->MappedSystemVa;
  return MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, 0, kMappingPriority);
}

}  // namespace

MDL* buildMdlForBuffer(void* address, uint64_t size, bool buildForNonPaged, const tStatusRef& status) {
  if (status.isError()) return nullptr;
  if (size == 0 || size > kLargestBlock) {
    setStatus(status, kErrDMABadSize, kMemorySource, __LINE__);
    return nullptr;
  }
  auto* mdl = static_cast<MDL*>(ExAllocatePoolWithTag(NonPagedPoolNx, MmSizeOfMdl(address, size), kDMATag));
  if (mdl == nullptr) {
    setStatus(status, kErrSupportAllocationFailed, kMemorySource, __LINE__);
    return nullptr;
  }
  MmInitializeMdl(mdl, address, size);
  // This fills in the page array from the buffer's existing mapping. Without it the array holds no
  // valid pages yet, and the caller must fill it, as mapPartialMdl does with IoBuildPartialMdl.
  if (buildForNonPaged) MmBuildMdlForNonPagedPool(mdl);
  return mdl;
}

// Only for MDLs from buildMdlForBuffer, which carry this tag. The MDL made by
// MmAllocatePagesForMdl goes to ExFreePool instead.
void freeMdl(MDL* mdl) { ExFreePoolWithTag(mdl, kDMATag); }

void tDMAMemoryBlock::allocate(uint64_t size, uint32_t flags, uint32_t alignment, const tStatusRef& status) {
  if (status.isError()) return;
  // A handle that holds memory would otherwise lose its reference for good.
  release();
  // The zero test comes first because the remainder would otherwise divide by zero. An alignment
  // of 512 passes; 3 leaves a remainder of 1 and 8192 leaves 4096, so both are refused.
  if (alignment == 0 || kPageSize % alignment != 0 || size == 0 || size > kLargestBlock) {
    setStatus(status, kErrDMABadSize, kMemorySource, __LINE__);
    return;
  }
  // The counter is obtained before the memory, so once the block exists no later step can fail and
  // the handle's three fields are set together.
  auto* count = static_cast<uint32_t*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(uint32_t), kDMATag));
  if (count == nullptr) {
    setStatus(status, kErrSupportAllocationFailed, kMemorySource, __LINE__);
    return;
  }
  *count = 1;
  PHYSICAL_ADDRESS highest;
  // All bits set means no upper limit on the physical address.
  highest.QuadPart = (flags & kDMAFlagBelow4G) ? static_cast<LONGLONG>(0xFFFFFFFF) : -1;

  MDL* mdl = nullptr;
  tDMAMemoryKind kind = tDMAMemoryKind::empty;
  // A request of one page or less is contiguous anyway and takes the page path, so its kind is
  // pagesForMdl despite the flag.
  if ((flags & kDMAFlagContiguous) && size > kPageSize) {
    // Rounds up to whole pages: 5000 becomes 8192, and that is the byte count the block then
    // reports. A size above 0xFFFFF000 rounds past the limit and ends as an allocation failure
    // below.
    uint64_t rounded = (size + kPageSize - 1) & ~(kPageSize - 1);
    if (rounded <= kLargestBlock) {
      void* memory = MmAllocateContiguousMemory(rounded, highest);
      if (memory != nullptr) {
        // A local status keeps a failed MDL from being reported here; it falls through to the
        // common allocation error at the end.
        int32_t code = 0;
        mdl = buildMdlForBuffer(memory, rounded, true, tStatusRef::of(code));
        if (mdl == nullptr) {
          MmFreeContiguousMemory(memory);
        } else {
          kind = tDMAMemoryKind::contiguous;
          if (flags & kDMAFlagZeroFill) std::memset(memory, 0, rounded);
        }
      }
    }
  } else {
    PHYSICAL_ADDRESS lowest{0};
    PHYSICAL_ADDRESS skip{0};
    mdl = MmAllocatePagesForMdl(lowest, highest, skip, size);
    // MmAllocatePagesForMdl may succeed with fewer pages than asked for, so a short result is
    // given back and treated as a failure.
    if (mdl != nullptr && MmGetMdlByteCount(mdl) < size) {
      MmFreePagesFromMdl(mdl);
      ExFreePool(mdl);
      mdl = nullptr;
    }
    if (mdl != nullptr) kind = tDMAMemoryKind::pagesForMdl;
  }
  if (mdl == nullptr) {
    ExFreePoolWithTag(count, kDMATag);
    setStatus(status, kErrSupportAllocationFailed, kMemorySource, kBlockAllocationLine);
    return;
  }
  _mdl = mdl;
  _count = count;
  _kind = kind;
}

void tDMAMemoryBlock::release() {
  if (_count != nullptr) {
    // The release half publishes this holder's writes and the acquire half lets the last holder
    // see them before it frees. Exactly one caller reads 1 here.
    uint32_t before = std::atomic_ref<uint32_t>(*_count).fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1) {
      ExFreePoolWithTag(_count, kDMATag);
      switch (_kind) {
        case tDMAMemoryKind::contiguous:
          MmFreeContiguousMemory(MmGetMdlVirtualAddress(_mdl));
          freeMdl(_mdl);
          break;
        case tDMAMemoryKind::pagesForMdl:
          // A mapping of the whole block left behind would outlive its pages.
          if (_mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) MmUnmapLockedPages(_mdl->MappedSystemVa, _mdl);
          MmFreePagesFromMdl(_mdl);
          ExFreePool(_mdl);
          break;
        case tDMAMemoryKind::lockedPages:
          MmUnlockPages(_mdl);
          freeMdl(_mdl);
          break;
        case tDMAMemoryKind::empty:
          break;
      }
    }
  }
  _mdl = nullptr;
  _count = nullptr;
  _kind = tDMAMemoryKind::empty;
}

void tDMAMemoryBlock::share(const tDMAMemoryBlock& other) {
  if (&other == this) return;
  release();
  if (other._count == nullptr) return;
  // Relaxed order is enough because the other handle's own reference keeps the counter alive. If
  // both handles already share a block, the release above takes 2 to 1 and this restores 2.
  std::atomic_ref<uint32_t>(*other._count).fetch_add(1, std::memory_order_relaxed);
  _mdl = other._mdl;
  _count = other._count;
  _kind = other._kind;
}

void tDMAMemoryBlock::adoptLockedMdl(MDL* mdl, const tStatusRef& status) {
  if (status.isError()) return;
  // The old block is dropped before the checks, so a failure leaves the handle empty.
  release();
  if (mdl == nullptr) {
    setStatus(status, kErrMissingObject, kMemorySource, __LINE__);
    return;
  }
  auto* count = static_cast<uint32_t*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(uint32_t), kDMATag));
  if (count == nullptr) {
    setStatus(status, kErrSupportAllocationFailed, kMemorySource, __LINE__);
    return;
  }
  *count = 1;
  _mdl = mdl;
  _count = count;
  _kind = tDMAMemoryKind::lockedPages;
}

uint32_t tDMAMemoryBlock::getReferenceCount() const {
  return _count == nullptr ? 0 : std::atomic_ref<uint32_t>(*_count).load(std::memory_order_relaxed);
}

tDMARun getContiguousRun(const tDMAMemoryBlock& block, uint64_t offset) {
  const MDL* mdl = block.getMdl();
  if (mdl == nullptr || offset >= MmGetMdlByteCount(mdl)) return {0, 0};
  uint64_t b = MmGetMdlByteOffset(mdl) + offset;
  uint64_t page = b >> kPageShift;
  uint64_t within = b & (kPageSize - 1);
  uint64_t rest = MmGetMdlByteCount(mdl) - offset;
  const PFN_NUMBER* frames = MmGetMdlPfnArray(mdl);
  uint64_t address = (frames[page] << kPageShift) + within;
  if (block.getKind() == tDMAMemoryKind::contiguous) return {address, rest};
  // Pages touched from here to the end. With a zero byte offset, a block of 12288 bytes and offset
  // 5000, page is 1, within is 904, rest is 7288 and this gives 2.
  uint64_t pages = (within + rest + kPageSize - 1) >> kPageShift;
  uint64_t k = 1;
  while (k < pages && frames[page + k] == frames[page + k - 1] + 1) ++k;
  // Continuing the example, adjacent frames give 2 * 4096 - 904 = 7288, and a break after the
  // first page gives 3192. The cap below matters when the block ends inside its last page.
  uint64_t length = k * kPageSize - within;
  return {address, length < rest ? length : rest};
}

void* mapPartialMdl(tDMAMemoryBlock& block, uint64_t length, MDL*& mdl, const tStatusRef& status) {
  mdl = nullptr;
  if (status.isError()) return nullptr;
  MDL* own = block.getMdl();
  if (own == nullptr) {
    setStatus(status, kErrMissingObject, kMemorySource, __LINE__);
    return nullptr;
  }
  // A partial MDL longer than its block would describe pages it does not own.
  if (length == 0 || length > MmGetMdlByteCount(own)) {
    setStatus(status, kErrDMABadSize, kMemorySource, __LINE__);
    return nullptr;
  }
  MDL* target = own;
  if (length != MmGetMdlByteCount(own)) {
    // Serves only to place the partial MDL inside the block's range; it is not dereferenced here.
    void* start = MmGetMdlVirtualAddress(own);
    target = buildMdlForBuffer(start, length, false, status);
    if (target == nullptr) return nullptr;
    IoBuildPartialMdl(own, target, start, static_cast<ULONG>(length));
  }
  void* address = mapIntoSystemSpace(target);
  if (address == nullptr) {
    setStatus(status, kErrSupportAllocationFailed, kMemorySource, __LINE__);
    if (target != own) freeMdl(target);
    return nullptr;
  }
  // Set only on success, so after a failure unmapPartialMdl has nothing to undo.
  mdl = target;
  return address;
}

void unmapPartialMdl(tDMAMemoryBlock& block, MDL*& mdl) {
  if (mdl == nullptr) return;
  // Comparing with the block's MDL tells a partial one from the whole. The block must therefore
  // not be released or reallocated first, or its own MDL would be taken for a partial one and
  // freed here.
  if (mdl != block.getMdl()) {
    // The flag is set only when the partial MDL got its own mapping; an address inherited from the
    // block's MDL must stay.
    if (mdl->MdlFlags & MDL_PARTIAL_HAS_BEEN_MAPPED) MmUnmapLockedPages(mdl->MappedSystemVa, mdl);
    freeMdl(mdl);
  } else if (block.getKind() != tDMAMemoryKind::contiguous && (mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA)) {
    MmUnmapLockedPages(mdl->MappedSystemVa, mdl);
  }
  mdl = nullptr;
}

void tDMAMemoryAllocator::allocate(tDMAMemoryBlock& block, uint64_t size, uint32_t flags, const tStatusRef& status,
                                   uint32_t alignment) {
  if (status.isError()) return;
  if (_addressingMode == kNotConfigured) {
    setStatus(status, kErrDMANotConfigured, kConfigurationSource, __LINE__);
    return;
  }
  if (_addressingMode == kBelow4G) flags |= kDMAFlagBelow4G;
  block.allocate(size, flags, alignment, status);
}

void tDMAMemoryAllocator::free(tDMAMemoryBlock& block) { block.release(); }

void tQTM3PageList::allocate(uint64_t size, const tStatusRef& status) {
  if (status.isError()) return;
  if (_size != 0) {
    setStatus(status, kErrPageListAllocated, kPageListSource, kPageListTwiceLine);
    return;
  }
  _block.allocate(size, kDMAFlagZeroFill, static_cast<uint32_t>(kPageSize), status);
  // The size doubles as the mark that the list is in use, so it stays 0 after a failure and the
  // call can be repeated.
  if (!_block.isEmpty() && status.isNotError()) _size = size;
}

void* tQTM3PageList::getKernelPointer(const tStatusRef& status) {
  if (status.isError()) return nullptr;
  if (_kernelPointer == nullptr) {
    if (_block.isEmpty()) {
      setStatus(status, kErrMissingObject, kPageListSource, __LINE__);
      return nullptr;
    }
    // Asking for the full byte count maps the block's own MDL. A failure leaves the pointer null,
    // so the next call tries again.
    _kernelPointer = mapPartialMdl(_block, _block.getByteCount(), _mappedMdl, status);
  }
  return _kernelPointer;
}

void tQTM3PageList::release() {
  // Unmapping comes before the block's release because it still needs the block's MDL.
  if (_mappedMdl != nullptr) unmapPartialMdl(_block, _mappedMdl);
  _size = 0;
  _kernelPointer = nullptr;
  _block.release();
}
