// DMA maps: the physical segments a DMA engine follows over a range of a DMA
// memory block. When the machine has memory above 4 GiB and the device
// reaches only the low 4 GiB, every run of the range that ends above 4 GiB
// goes through a bounce buffer below it, and the map copies between the
// range and its bounce buffers around each transfer.
//
// A map is built and walked by its one owner; the sync operations take no
// lock and allocate nothing, so a deferred routine may call them.
#pragma once

#include <cstdint>

#include "support/moduleNew.h"
#include "support/tDMAMemory.h"
#include "support/tStatusRecord.h"

inline constexpr uint32_t kDMAHostToDevice = 0;
inline constexpr uint32_t kDMADeviceToHost = 1;

struct tDMASegment {
  uint64_t address;
  uint64_t length;
};

class tDMAMap : public tModuleObject {
 public:
  explicit tDMAMap(tDMAMemoryAllocator* allocator) : _allocator(allocator) {}
  virtual ~tDMAMap() = default;
  tDMAMap(const tDMAMap&) = delete;
  tDMAMap& operator=(const tDMAMap&) = delete;

  virtual void reserveSegments(uint64_t bytes, const tStatusRef& status) = 0;
  virtual void releaseSegments() = 0;
  // The base stores offset, size and direction.
  virtual void map(tDMAMemoryBlock& source, uint64_t offset, uint64_t size, uint32_t direction, const tStatusRef& status);
  // The base clears offset and size.
  virtual void unmap();
  virtual void syncForDevice() = 0;
  virtual void syncForCpu(uint64_t bytesTransferred) = 0;
  virtual uint64_t getSegmentCount() const = 0;
  virtual void rewind() = 0;
  virtual bool hasMoreSegments() const = 0;
  // {0, 0} past the end.
  virtual tDMASegment nextSegment() = 0;

  uint64_t getOffset() const { return _offset; }
  uint64_t getSize() const { return _size; }
  uint32_t getDirection() const { return _direction; }

 protected:
  tDMAMemoryAllocator* _allocator;
  uint64_t _offset = 0;
  uint64_t _size = 0;
  uint32_t _direction = kDMAHostToDevice;
};

class tDirectDMAMap final : public tDMAMap {
 public:
  // Bounce memory comes from the allocator; without one nothing bounces.
  explicit tDirectDMAMap(tDMAMemoryAllocator* allocator) : tDMAMap(allocator) {}
  ~tDirectDMAMap() override;

  // Room for the segments of a buffer of that many bytes. Arrays only grow;
  // on failure (kErrSupportAllocationFailed) the old ones stay.
  void reserveSegments(uint64_t bytes, const tStatusRef& status) override;
  // Frees the arrays, the partial MDLs and the bounce memory.
  void releaseSegments() override;
  // The segments of [offset, offset + size) of the source, which must stay
  // until unmap. A mapping still in place is undone first. A range outside
  // the source: kErrValueTooLarge. A failed map leaves the map unmapped with
  // its storage kept.
  void map(tDMAMemoryBlock& source, uint64_t offset, uint64_t size, uint32_t direction,
           const tStatusRef& status) override;
  // Forgets the mapping; the storage stays for the next map.
  void unmap() override;
  // Host to device only: copies the range into its bounce buffers.
  void syncForDevice() override;
  // Device to host only: copies back what the device wrote into the bounce
  // buffers, up to that many bytes of the range.
  void syncForCpu(uint64_t bytesTransferred) override;

  uint64_t getSegmentCount() const override { return _count; }
  void rewind() override { _walk = 0; }
  bool hasMoreSegments() const override { return _walk < _count; }
  tDMASegment nextSegment() override {
    if (_walk >= _count) return {0, 0};
    return _segments[_walk++];
  }

  // The segments the walk has yet to return, in order, for a consumer that
  // takes many at once; skipSegments then moves the walk past those taken.
  const tDMASegment* remainingSegments(uint64_t& count) const {
    count = _count - _walk;
    return _segments + _walk;
  }
  void skipSegments(uint64_t count) { _walk = count < _count - _walk ? _walk + count : _count; }

  // What the map holds, for its owner's diagnostics and for tests.
  struct tBounceRange {
    uint64_t offset;  // within the mapped range
    uint64_t length;
  };
  bool isBouncePossible() const;
  uint64_t getCapacity() const { return _capacity; }
  uint64_t getBounceEntryCount() const { return _bounceCount; }
  tBounceRange getBounceEntry(uint64_t index) const;
  uint64_t getBounceMemorySize() const { return _bounceBlock.getByteCount(); }

 private:
  struct tBounceEntry {
    MDL* mdl;          // partial MDL over the bounced part of the source
    uint64_t mdlSize;  // bytes allocated for it
    uint64_t offset;   // within the mapped range
    uint64_t length;
    uint8_t* bounce;   // system address of its bounce memory
  };

  bool findBounceRanges(const tStatusRef& status);
  bool emitSegment(uint64_t address, uint64_t length, const tStatusRef& status);
  bool prepareBounceEntry(tBounceEntry& entry, uint64_t position, const tStatusRef& status);
  void dropBounceMemory();

  tDMASegment* _segments = nullptr;
  uint64_t _capacity = 0;
  uint64_t _count = 0;
  uint64_t _walk = 0;
  tBounceEntry* _bounce = nullptr;
  uint64_t _bounceCapacity = 0;
  uint64_t _bounceCount = 0;
  tDMAMemoryBlock _bounceBlock;
  uint8_t* _bounceSystem = nullptr;
  MDL* _bounceMappedMdl = nullptr;
  tDMAMemoryBlock* _source = nullptr;
};
