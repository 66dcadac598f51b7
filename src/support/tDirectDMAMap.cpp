/*
 * Turns a byte range of a DMA memory block into an array of physical segments, replacing runs that
 * end above 4 GiB with bounce memory. map() sizes the arrays, lets findBounceRanges() record the
 * high runs, then walks the range again and emits segments from the source or the bounce block.
 * The second walk recognises an entry by its exact start position, so both walks must count from
 * the start of the mapped range. unmap() resets the mapping but keeps arrays, MDLs and bounce
 * memory for reuse, and releaseSegments() gives them back. The sync methods rely on the system
 * addresses that map() prepared.
 */
#include "support/tDirectDMAMap.h"

#include <cstring>

#include "hob/memory.h"
#include "kernel/pool.h"
#include "support/status.h"

namespace {

constexpr const char* kMapSource = "protons/dma/tdirectdmamap";
constexpr uint32_t kPartialMappingLine = 217;
constexpr uint64_t k4G = UINT64_C(0x100000000);
constexpr ULONG kMappingPriority = NormalPagePriority | MdlMappingNoExecute;

// The mask works because the page size is a power of two: with 4096-byte pages 1 becomes 4096,
// while 0 and 4096 stay as they are.
uint64_t roundUpToPage(uint64_t bytes) { return (bytes + kPageSize - 1) & ~(kPageSize - 1); }

// An array of `count` elements from the module's allocator; a byte count that
// cannot be represented is a request that cannot succeed.
void* allocateArray(uint64_t count, uint64_t elementSize, const tStatusRef& status) {
  if (status.isError()) return nullptr;
  void* block = nullptr;
  // Dividing the limit tests for overflow without doing the multiplication that would overflow. A
  // count that is too large leaves the block null and shares the failure path below.
  if (count <= SIZE_MAX / elementSize) block = _memNewUsingCRT(static_cast<size_t>(count * elementSize), kMemNonPaged);
  if (block == nullptr) setStatus(status, kErrSupportAllocationFailed, kAllocatorSource, kAllocatorLine);
  return block;
}

}  // namespace

void tDMAMap::map(tDMAMemoryBlock&, uint64_t offset, uint64_t size, uint32_t direction, const tStatusRef&) {
  _offset = offset;
  _size = size;
  _direction = direction;
}

void tDMAMap::unmap() {
  _offset = 0;
  _size = 0;
}

tDirectDMAMap::~tDirectDMAMap() { releaseSegments(); }

bool tDirectDMAMap::isBouncePossible() const {
  return Mm64BitPhysicalAddress != 0 && _allocator != nullptr &&
         _allocator->getAddressingMode() == tDMAMemoryAllocator::kBelow4G;
}

tDirectDMAMap::tBounceRange tDirectDMAMap::getBounceEntry(uint64_t index) const {
  if (index >= _bounceCount) return {0, 0};
  return {_bounce[index].offset, _bounce[index].length};
}

// Plans for one segment per page, the worst case. With 4096-byte pages, 8192 bytes give 2 + 1 = 3
// and 10000 bytes give 2 + 2 = 4. The bounce array gets the same count, since a bounced range
// covers at least one run.
void tDirectDMAMap::reserveSegments(uint64_t bytes, const tStatusRef& status) {
  if (status.isError()) return;
  // A range that starts within a page touches one page more than its length
  // fills.
  uint64_t needed = bytes <= 1 ? bytes : bytes / kPageSize + (bytes % kPageSize != 0 ? 2 : 1);
  bool bouncing = isBouncePossible();
  bool segmentsFit = needed <= _capacity;
  bool bounceFits = !bouncing || needed <= _bounceCapacity;
  if (segmentsFit && bounceFits) return;

  // Both new arrays are obtained before a member changes, so a failure of either leaves the old
  // pair in use.
  tDMASegment* segments = nullptr;
  if (!segmentsFit) {
    segments = static_cast<tDMASegment*>(allocateArray(needed, sizeof(tDMASegment), status));
    if (segments == nullptr) return;
  }
  if (!bounceFits) {
    auto* entries = static_cast<tBounceEntry*>(allocateArray(needed, sizeof(tBounceEntry), status));
    if (entries == nullptr) {
      _memDelete(segments);
      return;
    }
    // Zeroed entries have a null MDL, which is how the other methods recognise one that was not
    // built yet.
    std::memset(entries, 0, needed * sizeof(tBounceEntry));
    // Copies the full old capacity, not just the counted entries, because idle entries still own
    // MDLs kept for reuse.
    if (_bounce != nullptr) std::memcpy(entries, _bounce, _bounceCapacity * sizeof(tBounceEntry));
    _memDelete(_bounce);
    _bounce = entries;
    _bounceCapacity = needed;
  }
  if (segments != nullptr) {
    if (_count != 0) std::memcpy(segments, _segments, _count * sizeof(tDMASegment));
    _memDelete(_segments);
    _segments = segments;
    _capacity = needed;
  }
}

// The system mapping is removed before the memory behind it is freed. The null _bounceSystem then
// makes findBounceRanges() map the next block.
void tDirectDMAMap::dropBounceMemory() {
  unmapPartialMdl(_bounceBlock, _bounceMappedMdl);
  _bounceSystem = nullptr;
  if (_allocator != nullptr) _allocator->free(_bounceBlock);
  else _bounceBlock.release();
}

void tDirectDMAMap::releaseSegments() {
  // Freeing a partial MDL that is still mapped would leak its mapping.
  unmap();
  // Runs to the capacity because entries outside the current mapping may still own an MDL.
  for (uint64_t k = 0; k < _bounceCapacity; ++k)
    if (_bounce[k].mdl != nullptr) freeMdl(_bounce[k].mdl);
  _memDelete(_bounce);
  _bounce = nullptr;
  _bounceCapacity = 0;
  _memDelete(_segments);
  _segments = nullptr;
  _capacity = 0;
  dropBounceMemory();
}

// First pass over the range: records each high stretch as an entry in ascending order and makes
// the bounce block large enough and mapped. It emits no segments.
bool tDirectDMAMap::findBounceRanges(const tStatusRef& status) {
  uint64_t need = 0;
  for (uint64_t position = 0; position < _size;) {
    tDMARun run = getContiguousRun(*_source, _offset + position);
    uint64_t length = run.length < _size - position ? run.length : _size - position;
    // A run without length would keep position where it is and the loop would not end.
    if (length == 0) {
      setStatus(status, kErrValueTooLarge, kMapSource, __LINE__);
      return false;
    }
    // Compares the exclusive end. A run of 0x2000 bytes at 0xFFFFE000 ends exactly at 4 GiB and
    // stays direct; at 0xFFFFF000 it ends at 0x100001000 and is bounced whole, its low part
    // included.
    if (run.address + length > k4G) {
      tBounceEntry* last = _bounceCount == 0 ? nullptr : &_bounce[_bounceCount - 1];
      // High runs that follow each other in the range share one entry, and so one partial MDL and
      // one copy.
      if (last != nullptr && last->offset + last->length == position) {
        last->length += length;
      } else {
        if (_bounceCount >= _bounceCapacity) {
          setStatus(status, kErrValueTooLarge, kMapSource, __LINE__);
          return false;
        }
        tBounceEntry& entry = _bounce[_bounceCount++];
        entry.offset = position;
        entry.length = length;
        entry.bounce = nullptr;
      }
      // Rounds each run, while map() rounds the merged entry, so the sum covers at least what is
      // used. With 4096-byte pages, merged runs of 0x800 and 0x1800 bytes add 0x3000 here, but
      // map() advances by 0x2000.
      need += roundUpToPage(length);
    }
    position += length;
  }
  if (need > _bounceBlock.getByteCount()) {
    dropBounceMemory();
    _allocator->allocate(_bounceBlock, need, 0, status, static_cast<uint32_t>(kPageSize));
    if (status.isError()) return false;
  }
  // A block whose mapping failed last time is mapped now.
  if (need != 0 && _bounceSystem == nullptr) {
    // Maps the whole block rather than the part needed now, so a later mapping that fits the block
    // can reuse the address.
    _bounceSystem = static_cast<uint8_t*>(mapPartialMdl(_bounceBlock, _bounceBlock.getByteCount(), _bounceMappedMdl, status));
    if (_bounceSystem == nullptr) return false;
  }
  return true;
}

// Refusing a zero length also keeps the loops in map() from repeating without progress.
bool tDirectDMAMap::emitSegment(uint64_t address, uint64_t length, const tStatusRef& status) {
  // The reservation covers every page a range can touch; a source that
  // claims more is refused rather than written past the array.
  if (_count >= _capacity || length == 0) {
    setStatus(status, kErrValueTooLarge, kMapSource, __LINE__);
    return false;
  }
  _segments[_count++] = {address, length};
  return true;
}

// Gives the entry a partial MDL with a system address while map() runs, so the sync methods only
// have to copy.
bool tDirectDMAMap::prepareBounceEntry(tBounceEntry& entry, uint64_t position, const tStatusRef& status) {
  MDL* sourceMdl = _source->getMdl();
  void* address = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(MmGetMdlVirtualAddress(sourceMdl)) + _offset +
                                          position);
  // The size depends on where in its page the range starts: two bytes across a page boundary need
  // two page entries, two bytes within a page need one.
  uint64_t size = MmSizeOfMdl(address, entry.length);
  if (entry.mdl == nullptr || size > entry.mdlSize) {
    if (entry.mdl != nullptr) freeMdl(entry.mdl);
    // Cleared before the rebuild, so a failed build leaves no pointer to the freed MDL for unmap()
    // or releaseSegments() to use.
    entry.mdl = nullptr;
    entry.mdlSize = 0;
    entry.mdl = buildMdlForBuffer(address, entry.length, false, status);
    if (entry.mdl == nullptr) return false;
    entry.mdlSize = size;
  }
  IoBuildPartialMdl(sourceMdl, entry.mdl, address, static_cast<ULONG>(entry.length));
  // A partial MDL takes over a system address the source already has. Only without one is a
  // mapping made here, and that mapping is the one unmap() must undo.
  if ((entry.mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) == 0 &&
      MmMapLockedPagesSpecifyCache(entry.mdl, KernelMode, MmCached, nullptr, 0, kMappingPriority) == nullptr) {
    setStatus(status, kErrSupportAllocationFailed, kMapSource, kPartialMappingLine);
    return false;
  }
  return true;
}

void tDirectDMAMap::map(tDMAMemoryBlock& source, uint64_t offset, uint64_t size, uint32_t direction,
                        const tStatusRef& status) {
  // The partial MDLs of a mapping still in place are mapped; refilling them
  // would lose those mappings.
  if (_source != nullptr || _count != 0) unmap();
  tDMAMap::map(source, offset, size, direction, status);
  if (status.isError()) return;
  uint64_t bytes = source.getByteCount();
  // Subtracting avoids a wrapping offset + size. In a block of 0x1000 bytes, offset 0x800 with
  // size 0x900 is refused because only 0x800 bytes remain.
  if (source.isEmpty() || offset > bytes || size > bytes - offset) {
    setStatus(status, source.isEmpty() ? kErrMissingObject : kErrValueTooLarge, kMapSource, __LINE__);
    unmap();
    return;
  }
  // Sized for the whole block rather than the range, so mapping another part of the same block
  // needs no larger arrays.
  reserveSegments(bytes, status);
  // Must be set before findBounceRanges() and prepareBounceEntry(), which read the source through
  // it.
  _source = &source;
  bool bouncing = isBouncePossible();
  if (status.isNotError() && bouncing) findBounceRanges(status);
  if (status.isError()) {
    unmap();
    return;
  }

  // position counts bytes of the mapped range and bounceOffset bytes of the bounce block; they
  // advance independently because direct runs use no bounce memory.
  uint64_t position = 0;
  uint64_t bounceOffset = 0;
  uint64_t nextBounce = 0;
  while (position < _size && status.isNotError()) {
    if (nextBounce < _bounceCount && _bounce[nextBounce].offset == position) {
      tBounceEntry& entry = _bounce[nextBounce];
      if (!prepareBounceEntry(entry, position, status)) break;
      uint64_t remaining = entry.length;
      uint64_t at = bounceOffset;
      while (remaining != 0) {
        tDMARun run = getContiguousRun(_bounceBlock, at);
        uint64_t length = run.length < remaining ? run.length : remaining;
        // Leaves only the inner loop; the error in the status ends the outer one, and the final
        // unmap() discards what was set up.
        if (!emitSegment(run.address, length, status)) break;
        at += length;
        remaining -= length;
        position += length;
      }
      // One address serves the whole entry even when its bounce memory is split into several
      // physical segments, because the block is mapped contiguously.
      entry.bounce = _bounceSystem + bounceOffset;
      bounceOffset += roundUpToPage(entry.length);
      ++nextBounce;
    } else {
      // The next entry lies ahead of position in this branch, so the distance to it cannot wrap.
      tDMARun run = getContiguousRun(source, _offset + position);
      uint64_t limit = _size - position;
      // Never run into the next bounced range.
      if (nextBounce < _bounceCount && _bounce[nextBounce].offset - position < limit)
        limit = _bounce[nextBounce].offset - position;
      uint64_t length = run.length < limit ? run.length : limit;
      if (!emitSegment(run.address, length, status)) break;
      position += length;
    }
  }
  if (status.isError()) unmap();
}

void tDirectDMAMap::unmap() {
  // The flag marks mappings made for the partial MDL itself. An address taken over from the source
  // belongs to the source and is left alone.
  for (uint64_t k = 0; k < _bounceCapacity; ++k) {
    tBounceEntry& entry = _bounce[k];
    if (entry.mdl != nullptr && (entry.mdl->MdlFlags & MDL_PARTIAL_HAS_BEEN_MAPPED))
      MmUnmapLockedPages(entry.mdl->MappedSystemVa, entry.mdl);
    entry.offset = 0;
    entry.length = 0;
    entry.bounce = nullptr;
  }
  _source = nullptr;
  _walk = 0;
  _count = 0;
  _bounceCount = 0;
  tDMAMap::unmap();
}

// Has to run after the source data is written and before the device reads it, since the segments
// of bounced ranges point at the copy.
void tDirectDMAMap::syncForDevice() {
  if (_direction != kDMAHostToDevice) return;
  for (uint64_t k = 0; k < _bounceCount; ++k) {
    const tBounceEntry& entry = _bounce[k];
    if (entry.bounce == nullptr) continue;
    std::memcpy(entry.bounce, entry.mdl->MappedSystemVa, entry.length);
  }
}

void tDirectDMAMap::syncForCpu(uint64_t bytesTransferred) {
  if (_direction != kDMADeviceToHost) return;
  for (uint64_t k = 0; k < _bounceCount; ++k) {
    const tBounceEntry& entry = _bounce[k];
    // Entries are in ascending order, so the first one past the transferred bytes ends the work.
    if (entry.offset >= bytesTransferred) break;
    if (entry.bounce == nullptr) continue;
    // Limits the copy so that bounce bytes the device did not write do not overwrite the source.
    // For an entry at 0x2000 of length 0x1000 and 0x2400 bytes transferred, 0x400 bytes are
    // copied.
    uint64_t rest = bytesTransferred - entry.offset;
    std::memcpy(entry.mdl->MappedSystemVa, entry.bounce, entry.length < rest ? entry.length : rest);
  }
}
