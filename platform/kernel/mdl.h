// Kernel stand-in: memory descriptor lists and the memory manager's calls
// for DMA-capable memory (contiguous memory, pages for an MDL, locked
// pages, partial MDLs and their system-space mappings).
//
// Behind these calls sits the physical-memory model of
// kernel/physicalMemory.h: every page has a frame number the test can
// choose, and every physical address translates back to host memory. Misuse
// that would be a bug check on the target (unmapping what is not mapped,
// freeing pages that are still mapped, a partial MDL outside its source, an
// MDL too small for its pages) aborts, so tests catch it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/sync.h"
#include "kernel/types.h"

using PFN_NUMBER = uint64_t;
using CSHORT = int16_t;
using PHYSICAL_ADDRESS = LARGE_INTEGER;

inline constexpr uint64_t kPageSize = 4096;
inline constexpr uint32_t kPageShift = 12;

// The head of a descriptor; the frame numbers of its pages follow it.
struct MDL {
  MDL* Next;
  CSHORT Size;      // bytes of head plus frame array
  CSHORT MdlFlags;
  void* Process;
  void* MappedSystemVa;  // first byte of the buffer in system space, when mapped
  void* StartVa;         // page-aligned virtual address of the buffer
  ULONG ByteCount;
  ULONG ByteOffset;      // of the first byte within its page
};

inline constexpr CSHORT MDL_MAPPED_TO_SYSTEM_VA = 0x0001;
inline constexpr CSHORT MDL_PAGES_LOCKED = 0x0002;
inline constexpr CSHORT MDL_SOURCE_IS_NONPAGED_POOL = 0x0004;
inline constexpr CSHORT MDL_PARTIAL = 0x0010;
inline constexpr CSHORT MDL_PARTIAL_HAS_BEEN_MAPPED = 0x0020;

enum MEMORY_CACHING_TYPE : int32_t { MmNonCached = 0, MmCached = 1, MmWriteCombined = 2 };
enum MM_PAGE_PRIORITY : ULONG { LowPagePriority = 0, NormalPagePriority = 16, HighPagePriority = 32 };
inline constexpr ULONG MdlMappingNoExecute = 0x40000000;
// The mapping gives no write access.
inline constexpr ULONG MdlMappingNoWrite = 0x80000000;
enum LOCK_OPERATION : int32_t { IoReadAccess = 0, IoWriteAccess = 1, IoModifyAccess = 2 };

// True when the machine has physical memory above 4 GiB. Set once at boot on
// the target; tests set it to the machine they want.
extern BOOLEAN Mm64BitPhysicalAddress;

inline PFN_NUMBER* MmGetMdlPfnArray(MDL* mdl) { return reinterpret_cast<PFN_NUMBER*>(mdl + 1); }
inline const PFN_NUMBER* MmGetMdlPfnArray(const MDL* mdl) { return reinterpret_cast<const PFN_NUMBER*>(mdl + 1); }
inline ULONG MmGetMdlByteCount(const MDL* mdl) { return mdl->ByteCount; }
inline ULONG MmGetMdlByteOffset(const MDL* mdl) { return mdl->ByteOffset; }
// The buffer's first byte. The virtual address of pages allocated for an MDL
// is 0: they have none until they are mapped.
inline void* MmGetMdlVirtualAddress(const MDL* mdl) {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(mdl->StartVa) + mdl->ByteOffset);
}

// Pages that a buffer of that many bytes at that address touches.
inline uint64_t ADDRESS_AND_SIZE_TO_SPAN_PAGES(const void* address, uint64_t bytes) {
  uint64_t within = reinterpret_cast<uintptr_t>(address) & (kPageSize - 1);
  return (within + bytes + kPageSize - 1) >> kPageShift;
}

// Bytes an MDL for the buffer needs: head plus one frame number per page.
SIZE_T MmSizeOfMdl(void* base, SIZE_T length);
// Sets up the head for the buffer: no flags, no system address, frame array
// not filled.
void MmInitializeMdl(MDL* mdl, void* base, SIZE_T length);
// Fills the frame array of an MDL over non-paged memory and marks the buffer
// as its own system address.
void MmBuildMdlForNonPagedPool(MDL* mdl);

// Physically contiguous memory at or below the highest address; null when
// none is left. Its contents are not cleared.
void* MmAllocateContiguousMemory(SIZE_T bytes, PHYSICAL_ADDRESS highestAcceptableAddress);
void MmFreeContiguousMemory(void* base);

// Zeroed pages within [lowest, highest] for up to `bytes` bytes, in an MDL
// the kernel allocates. The MDL may describe fewer bytes than asked for when
// pages run short; null when there are none at all. Give the pages back with
// MmFreePagesFromMdl, then the MDL with ExFreePool.
MDL* MmAllocatePagesForMdl(PHYSICAL_ADDRESS lowest, PHYSICAL_ADDRESS highest, PHYSICAL_ADDRESS skip, SIZE_T bytes);
void MmFreePagesFromMdl(MDL* mdl);
// Frees a block the kernel allocated on the caller's behalf (the MDL of
// MmAllocatePagesForMdl); the stand-in checks that it is one.
void ExFreePool(void* block);

// Locks the pages of the buffer an MDL describes and fills its frame array.
// The target raises an exception for memory it cannot lock; the stand-in has
// none and aborts instead, so a test only locks memory it made known to the
// model (nPlatformHarness::tPhysicalMemory::adoptHostRange).
void MmProbeAndLockPages(MDL* mdl, KPROCESSOR_MODE mode, LOCK_OPERATION operation);
// Also undoes the MDL's system-space mapping, when it has one.
void MmUnlockPages(MDL* mdl);

// Describes in `target` the part [address, address + length) of the buffer
// that `source` describes (length 0: the rest of it). The target carries the
// source's system address over when the source has one.
void IoBuildPartialMdl(MDL* source, MDL* target, void* address, ULONG length);

// Maps the MDL's pages, in kernel mode into system space (the MDL records
// the address), in user mode into the calling process. Null on failure unless
// the caller asked for a bug check instead.
void* MmMapLockedPagesSpecifyCache(MDL* mdl, KPROCESSOR_MODE mode, MEMORY_CACHING_TYPE cache, void* requestedAddress,
                                   ULONG bugCheckOnFailure, ULONG priority);
void MmUnmapLockedPages(void* base, MDL* mdl);
