// DMA-capable memory: the reference-counted handle of one block described by
// a kernel MDL, the allocator every DMA user gets from its bus, the MDL
// helpers (build, map a block or its first bytes, unmap), the walk over a
// block's physically contiguous runs, and the page list, a page-aligned
// buffer with a lazily made system-space mapping.
//
// Every operation that takes a status does nothing (and yields null or an
// empty result) when the status already holds an error.
#pragma once

#include <cstdint>

#include "kernel/mdl.h"
#include "support/moduleNew.h"
#include "support/tStatusRecord.h"

// Allocation flags.
inline constexpr uint32_t kDMAFlagContiguous = 1;  // physically contiguous when above one page
inline constexpr uint32_t kDMAFlagBelow4G = 2;     // every page below 4 GiB
inline constexpr uint32_t kDMAFlagZeroFill = 4;    // zeroed (pages for an MDL always are)

enum class tDMAMemoryKind : uint32_t {
  empty = 0,
  contiguous = 1,   // MmAllocateContiguousMemory, MDL built for non-paged memory
  pagesForMdl = 2,  // MmAllocatePagesForMdl
  lockedPages = 3,  // a caller's pages locked into an MDL
};

// One physically contiguous stretch: where it starts and how long it is.
struct tDMARun {
  uint64_t address;
  uint64_t length;
};

// A handle on one block. Copies share the block through one reference count
// (`share`); the last `release` frees it. The destructor releases.
class tDMAMemoryBlock {
 public:
  tDMAMemoryBlock() = default;
  ~tDMAMemoryBlock() { release(); }
  tDMAMemoryBlock(const tDMAMemoryBlock&) = delete;
  tDMAMemoryBlock& operator=(const tDMAMemoryBlock&) = delete;

  // A new block of `size` bytes (1 .. 0xFFFFFFFF) by the flags. The alignment
  // must divide 4096; pages are always page-aligned, so it only guards the
  // request. A handle that holds a block drops it first. A failure leaves the
  // handle empty: kErrDMABadSize for size or alignment,
  // kErrSupportAllocationFailed when memory is short.
  void allocate(uint64_t size, uint32_t flags, uint32_t alignment, const tStatusRef& status);
  // Drops this handle's reference; the last one frees the memory. Always
  // leaves the handle empty; an empty handle does nothing.
  void release();
  // This handle takes one more reference on `other`'s block (dropping what it
  // held before).
  void share(const tDMAMemoryBlock& other);
  // Takes over an MDL whose pages the caller has locked (kind 3): the last
  // release unlocks them and frees the MDL (which must come from
  // buildMdlForBuffer). On failure (kErrSupportAllocationFailed) the MDL stays
  // the caller's.
  void adoptLockedMdl(MDL* mdl, const tStatusRef& status);

  bool isEmpty() const { return _mdl == nullptr; }
  MDL* getMdl() const { return _mdl; }
  tDMAMemoryKind getKind() const { return _kind; }
  uint64_t getByteCount() const { return _mdl == nullptr ? 0 : MmGetMdlByteCount(_mdl); }
  // Holders sharing the block (0 for an empty handle).
  uint32_t getReferenceCount() const;

 private:
  MDL* _mdl = nullptr;
  uint32_t* _count = nullptr;
  tDMAMemoryKind _kind = tDMAMemoryKind::empty;
};

// The physical address of the byte at `offset` and the length of the
// physically contiguous run from there, never past the block's end. {0, 0}
// for an offset at or past the end.
tDMARun getContiguousRun(const tDMAMemoryBlock& block, uint64_t offset);

// An MDL from non-paged pool (tag "ahob") for the buffer, built for
// non-paged memory when asked. Size 1 .. 0xFFFFFFFF, else kErrDMABadSize; no
// pool: kErrSupportAllocationFailed. Free it with freeMdl.
MDL* buildMdlForBuffer(void* address, uint64_t size, bool buildForNonPaged, const tStatusRef& status);
void freeMdl(MDL* mdl);

// The system-space address of the block's first `length` bytes (1 .. the
// block's byte count, else kErrDMABadSize). The whole block maps its own MDL;
// fewer bytes make a partial MDL. An MDL that already has a system address
// returns it without a new mapping. `mdl` receives the MDL to hand to
// unmapPartialMdl; on failure (kErrSupportAllocationFailed) null comes back and
// `mdl` is cleared.
void* mapPartialMdl(tDMAMemoryBlock& block, uint64_t length, MDL*& mdl, const tStatusRef& status);
// Undoes mapPartialMdl: a partial MDL is unmapped (when this code mapped it)
// and freed, the block's own MDL is unmapped when mapped. `mdl` is cleared.
void unmapPartialMdl(tDMAMemoryBlock& block, MDL*& mdl);

struct tDMAConfiguration;

// The allocator a bus hands to its DMA users.
class tDMAMemoryAllocator : public tModuleObject {
 public:
  enum tAddressing : uint32_t {
    kNotConfigured = 0,
    kBelow4G = 1,  // the device reaches only the low 4 GiB
    kAll = 2,      // the device reaches all of memory
  };

  explicit tDMAMemoryAllocator(uint32_t addressingMode = kNotConfigured, const tDMAConfiguration* configuration = nullptr)
      : _addressingMode(addressingMode), _configuration(configuration) {}
  virtual ~tDMAMemoryAllocator() = default;

  // Mode 0: kErrDMANotConfigured. Mode 1 keeps every page below 4 GiB.
  virtual void allocate(tDMAMemoryBlock& block, uint64_t size, uint32_t flags, const tStatusRef& status,
                        uint32_t alignment);
  virtual void free(tDMAMemoryBlock& block);

  uint32_t getAddressingMode() const { return _addressingMode; }
  void setAddressingMode(uint32_t mode) { _addressingMode = mode; }
  const tDMAConfiguration* getConfiguration() const { return _configuration; }

 private:
  uint32_t _addressingMode;
  const tDMAConfiguration* _configuration;
};

// A zero-filled, page-aligned buffer (pages for an MDL, no address limit)
// whose system-space mapping is made on first use.
class tQTM3PageList {
 public:
  tQTM3PageList() = default;
  ~tQTM3PageList() { release(); }
  tQTM3PageList(const tQTM3PageList&) = delete;
  tQTM3PageList& operator=(const tQTM3PageList&) = delete;

  // A list that holds memory refuses: kErrPageListAllocated.
  void allocate(uint64_t size, const tStatusRef& status);
  // Maps the whole block the first time; the same address after that. Null
  // when nothing is allocated (kErrMissingObject) or the mapping failed.
  void* getKernelPointer(const tStatusRef& status);
  void release();

  uint64_t getSize() const { return _size; }
  tDMAMemoryBlock& getBlock() { return _block; }
  const tDMAMemoryBlock& getBlock() const { return _block; }

 private:
  tDMAMemoryBlock _block;
  uint64_t _size = 0;
  void* _kernelPointer = nullptr;
  MDL* _mappedMdl = nullptr;
};
