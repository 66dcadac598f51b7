// The scatter-gather lists that the bridge's DMA engines follow: pages of
// 16-byte entries in device-visible memory, each page headed by a link entry
// to the next page, closed into a ring. The engine is started with the first
// page's device address and byte count (getStart).
//
// Entry, little-endian: u32 byte count, u32 flags, u64 device address. A
// data entry has flags 0 and names one segment; a page's header is its link
// entry (byte count and address of the next page). While walking a page an
// entry whose flags word is not 0 counts as 8 bytes, one whose flags are 0 as
// 16; entries moved between pages are never split.
//
// A list is built, finalized and reset by its one owner while its DMA
// channel is stopped. Every operation does nothing when the status already
// holds an error.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/tDMAMemory.h"
#include "support/tDirectDMAMap.h"

inline constexpr uint32_t kSGLEntryBytes = 16;
inline constexpr uint32_t kSGLHeaderBytes = 16;
inline constexpr uint32_t kSGLFlagEnd = 0x80000000;
inline constexpr uint32_t kSGLFlagLoop = 0x40000000;
// Pages start on this boundary of device memory.
inline constexpr uint64_t kSGLPageAlignment = 512;

// One page of a list.
struct tLintelSGLChunkyLink {
  uint32_t used;  // bytes, header included (16 when empty)
  tLintelSGLChunkyLink* previous;
  tLintelSGLChunkyLink* next;
  uint64_t deviceAddress;
  uint64_t capacity;  // the page size
  uint8_t* system;    // the page in system space
};
static_assert(sizeof(tLintelSGLChunkyLink) == 48);

// Memory handed out in page-sized pieces, each on a 512-byte boundary.
class tMemoryChunk : public tModuleObject {
 public:
  virtual ~tMemoryChunk() = default;
  virtual void advance(uint64_t bytes) { _used = (_used + bytes + kSGLPageAlignment - 1) & ~(kSGLPageAlignment - 1); }
  virtual void syncForDevice() {}
  virtual void resetChunk() {
    _used = 0;
    _next = nullptr;
  }

  uint64_t getDeviceAddress() const { return _deviceAddress; }
  uint64_t getLength() const { return _length; }
  uint8_t* getSystemAddress() const { return _system; }
  uint64_t getUsed() const { return _used; }
  uint64_t getFree() const { return _length > _used ? _length - _used : 0; }
  tMemoryChunk* getNext() const { return _next; }
  void setNext(tMemoryChunk* next) { _next = next; }

 protected:
  uint64_t _deviceAddress = 0;
  uint64_t _length = 0;
  uint8_t* _system = nullptr;
  uint64_t _used = 0;
  tMemoryChunk* _next = nullptr;
};

// A chunk of DMA memory: one block of the page size rounded up to 4096
// bytes (contiguous when larger than a page, zero-filled), mapped into
// system space and for the device.
class tDMAMemoryChunk final : public tMemoryChunk {
 public:
  tDMAMemoryChunk(tDMAMemoryAllocator* allocator, uint32_t pageSize, tStatus2& status);
  ~tDMAMemoryChunk() override;
  void syncForDevice() override;

 private:
  tDMAMemoryAllocator* _allocator;
  tDMAMemoryBlock _block;
  tDirectDMAMap _map;
  MDL* _mappedMdl = nullptr;
};

struct tLintelSGLPosition {
  tLintelSGLChunkyLink* link;
  uint32_t offset;
};

struct tLintelSGLStart {
  uint64_t deviceAddress;
  uint32_t byteCount;
};

class tLintelSGL : public tModuleObject {
 public:
  tLintelSGL() = default;
  virtual ~tLintelSGL();
  tLintelSGL(const tLintelSGL&) = delete;
  tLintelSGL& operator=(const tLintelSGL&) = delete;

  // Starts over with one empty page. The page size must be a multiple of 16
  // with room for at least one entry (kErrValueTooLarge otherwise).
  void initialize(tDMAMemoryAllocator* allocator, uint32_t pageSize, tStatus2& status);
  // Empties the list; the first page keeps its memory.
  void reset();
  // Appends one data entry, on a new page when the current one is full. Size
  // 0: kErrDMABadSize; a list already closed into a ring: kErrNotAllowed.
  tLintelSGLPosition addEntry(uint64_t address, uint32_t size, tStatus2& status) {
    tLintelSGLChunkyLink* page = _current;
    if (size != 0 && page != nullptr && !_closed && page->capacity - page->used >= kSGLEntryBytes &&
        status.isNotFatal()) {
      storeEntry(page->system + page->used, size, 0, address);
      page->used += kSGLEntryBytes;
      return {page, 0};
    }
    return addEntryOnNewPage(address, size, status);
  }
  // One entry per remaining segment of the map's walk.
  void addDMAMap(tDMAMap& map, tStatus2& status);
  void addDMAMap(tDirectDMAMap& map, tStatus2& status);
  // Balances the pages, closes them into a ring, writes the link entries and
  // hands the pages to the device. A list without entries, or one already
  // closed: kErrNotAllowed.
  void finalize(tStatus2& status);

  tLintelSGLStart getStart() const {
    return _first == nullptr ? tLintelSGLStart{0, 0} : tLintelSGLStart{_first->deviceAddress, _first->used};
  }
  uint64_t getPageCount() const { return _pageCount; }
  uint32_t getPageSize() const { return _pageSize; }
  bool isClosed() const { return _closed; }
  const tLintelSGLChunkyLink* getFirstPage() const { return _first; }
  const tLintelSGLChunkyLink* getCurrentPage() const { return _current; }

  static void storeEntry(uint8_t* at, uint32_t byteCount, uint32_t flags, uint64_t address) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(byteCount >> (8 * k));
    for (int k = 0; k < 4; ++k) at[4 + k] = static_cast<uint8_t>(flags >> (8 * k));
    for (int k = 0; k < 8; ++k) at[8 + k] = static_cast<uint8_t>(address >> (8 * k));
  }

 protected:
  // A chunk of page memory for this list; null with kErrSupportAllocationFailed
  // when none.
  virtual tMemoryChunk* createChunk(tStatus2& status);

 private:
  void addSegment(const tDMASegment& segment, tStatus2& status);
  tLintelSGLPosition addEntryOnNewPage(uint64_t address, uint32_t size, tStatus2& status);
  tLintelSGLChunkyLink* newPage(tStatus2& status);
  // Link records come from blocks of kLinksPerBlock, so that a rebuild
  // allocates one block where it would allocate a record per page; a freed
  // record waits for reuse. reset gives back every block but the oldest,
  // which holds the first page's record.
  struct tLinkBlock;
  static constexpr uint32_t kLinksPerBlock = 32;
  tLintelSGLChunkyLink* newLink(tStatus2& status);
  void freeLink(tLintelSGLChunkyLink* link);
  void freeLinkBlocks(bool keepOldest);
  void destroyChunks();

  // Moving whole entries between pages.
  uint32_t wholeEntries(const tLintelSGLChunkyLink* page, uint32_t from, uint64_t limit) const;
  uint32_t copy(tLintelSGLChunkyLink* source, uint32_t sourceOffset, tLintelSGLChunkyLink* destination, uint64_t count);
  void pull(tLintelSGLChunkyLink* page, uint64_t limit, const tLintelSGLChunkyLink* stop);
  void borrow(tLintelSGLChunkyLink* page, uint64_t target);
  uint64_t compact();
  bool balance(tStatus2& status);

  uint32_t _pageSize = 0;
  tLintelSGLChunkyLink* _first = nullptr;
  tLintelSGLChunkyLink* _current = nullptr;
  tDMAMemoryAllocator* _allocator = nullptr;
  tMemoryChunk* _chunks = nullptr;  // newest first
  tLinkBlock* _linkBlocks = nullptr;  // newest first
  tLintelSGLChunkyLink* _spareLinks = nullptr;  // chained through next
  uint64_t _pageCount = 0;
  bool _closed = false;
};
