/*
 * Appends DMA entries to a chain of pages, evens out the pages' fill and turns the chain into a
 * ring that repeats without end. Page memory is cut from chunks, while the records describing the
 * pages come from separate pool blocks; both chains are newest first, so the oldest chunk and
 * block belong to the first page and survive a reset. The calls run initialize, then adds, then
 * finalize, and reset or initialize before entries can be added again. Until finalize the header's
 * byte count and address are unwritten, because they depend on the final fill of the next page.
 */
#include "qtm3/bridge/tLintelSGL.h"

#include <atomic>
#include <cstring>

#include "kernel/pool.h"
#include "support/status.h"

namespace {

// Blocks are allocated and freed under this one tag; the two calls have to agree.
constexpr uint32_t kLinkTag = makePoolTag("ahob");
constexpr const char* kSGLSource = "tlintelsgl";
constexpr uint32_t kZeroEntryLine = 187;
constexpr uint32_t kNoAllocatorLine = 600;
constexpr const char* kChunkSource = "memoryallocation";
constexpr uint32_t kChunkLine = 272;

// Reading byte by byte gives the little-endian value at any alignment.
uint32_t loadLE32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

void storeLE32(uint8_t* at, uint32_t value) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(value >> (8 * k));
}

uint32_t headerFlags(const tLintelSGLChunkyLink* page) { return loadLE32(page->system + 4); }
void setHeaderFlags(tLintelSGLChunkyLink* page, uint32_t flags) { storeLE32(page->system + 4, flags); }

// Clamped at 0, so a page filled to capacity cannot wrap to a huge unsigned room.
uint64_t roomIn(const tLintelSGLChunkyLink* page) { return page->capacity > page->used ? page->capacity - page->used : 0; }

}  // namespace

// --- Chunks ----------------------------------------------------------------

tDMAMemoryChunk::tDMAMemoryChunk(tDMAMemoryAllocator* allocator, uint32_t pageSize, tStatus2& status)
    : _allocator(allocator), _map(allocator) {
  if (failed(status)) return;
  if (_allocator == nullptr) {
    setStatus(status, kErrDMANoAllocator, kSGLSource, kNoAllocatorLine);
    return;
  }
  tStatusRef ref = tStatusRef::of(status);
  // Widened to 64 bits before rounding, so a page size near 4 GB does not wrap. With 4096-byte
  // system pages, a list page of 512 gives a 4096-byte block, enough for eight list pages; 6000
  // gives 8192, which holds one.
  uint64_t bytes = (static_cast<uint64_t>(pageSize) + kPageSize - 1) & ~(kPageSize - 1);
  _allocator->allocate(_block, bytes, kDMAFlagContiguous | kDMAFlagZeroFill, ref,
                       static_cast<uint32_t>(kSGLPageAlignment));
  void* system = mapPartialMdl(_block, _block.getByteCount(), _mappedMdl, ref);
  _map.map(_block, 0, _block.getByteCount(), kDMAHostToDevice, ref);
  if (failed(status)) return;
  _map.rewind();
  tDMASegment first = _map.nextSegment();
  _system = static_cast<uint8_t*>(system);
  _deviceAddress = first.address;
  // Pages are handed out only where the device sees them in one piece.
  _length = first.length;
}

// Both mappings describe _block, so they are taken down before its memory goes back to the
// allocator.
tDMAMemoryChunk::~tDMAMemoryChunk() {
  _map.unmap();
  _map.releaseSegments();
  unmapPartialMdl(_block, _mappedMdl);
  if (_allocator != nullptr) _allocator->free(_block);
}

void tDMAMemoryChunk::syncForDevice() {
  // The CPU's writes to entries and headers are ordered before the hand-over to the device.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  _map.syncForDevice();
}

// --- The list --------------------------------------------------------------

struct tLintelSGL::tLinkBlock {
  tLinkBlock* next;
  // Counts the records ever taken from links. A freed record goes to the spare chain and does not
  // lower it.
  uint32_t used;
  tLintelSGLChunkyLink links[kLinksPerBlock];
};

tLintelSGL::~tLintelSGL() {
  // reset writes to the first page's header, so it has to run while the chunks still exist.
  reset();
  freeLink(_first);
  _first = _current = nullptr;
  freeLinkBlocks(false);
  destroyChunks();
}

tMemoryChunk* tLintelSGL::createChunk(tStatus2& status) {
  if (failed(status)) return nullptr;
  // The constructor reports through status, so a chunk can exist and still be unusable; the owning
  // pointer then deletes it on return.
  tModulePtr<tDMAMemoryChunk> chunk(new tDMAMemoryChunk(_allocator, _pageSize, status));
  if (!chunk) {
    setStatus(status, kErrSupportAllocationFailed, kChunkSource, kChunkLine);
    return nullptr;
  }
  if (failed(status)) return nullptr;
  return chunk.release();
}

// Takes a freed record first, then the next unused one of the newest block, then a new block. The
// record's contents are undefined, which is why newPage sets all of its fields.
tLintelSGLChunkyLink* tLintelSGL::newLink(tStatus2& status) {
  if (tLintelSGLChunkyLink* spare = _spareLinks) {
    _spareLinks = spare->next;
    return spare;
  }
  if (_linkBlocks == nullptr || _linkBlocks->used == kLinksPerBlock) {
    auto* block = static_cast<tLinkBlock*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(tLinkBlock), kLinkTag));
    if (block == nullptr) {
      setStatus(status, kErrSupportAllocationFailed, kSGLSource, __LINE__);
      return nullptr;
    }
    block->next = _linkBlocks;
    block->used = 0;
    _linkBlocks = block;
  }
  return &_linkBlocks->links[_linkBlocks->used++];
}

void tLintelSGL::freeLink(tLintelSGLChunkyLink* link) {
  if (link == nullptr) return;
  link->next = _spareLinks;
  _spareLinks = link;
}

void tLintelSGL::freeLinkBlocks(bool keepOldest) {
  // The spare records lie inside the blocks about to be freed, so their chain is dropped first.
  _spareLinks = nullptr;
  while (_linkBlocks != nullptr && (!keepOldest || _linkBlocks->next != nullptr)) {
    tLinkBlock* next = _linkBlocks->next;
    ExFreePoolWithTag(_linkBlocks, kLinkTag);
    _linkBlocks = next;
  }
  // The oldest block's first record is the first page's.
  if (_linkBlocks != nullptr) _linkBlocks->used = 1;
}

void tLintelSGL::destroyChunks() {
  while (_chunks != nullptr) {
    tMemoryChunk* next = _chunks->getNext();
    delete _chunks;
    _chunks = next;
  }
}

void tLintelSGL::initialize(tDMAMemoryAllocator* allocator, uint32_t pageSize, tStatus2& status) {
  if (failed(status)) return;
  // Smaller pages could not take the entry that made them; unaligned ones
  // would cut entries.
  if (pageSize % kSGLEntryBytes != 0 || pageSize < kSGLHeaderBytes + kSGLEntryBytes) {
    setStatus(status, kErrValueTooLarge, kSGLSource, __LINE__);
    return;
  }
  // A rejected page size returns before this point and leaves the old list as it was. From here
  // the old list is taken apart, its header write in reset coming before the chunks go.
  reset();
  freeLink(_first);
  _first = _current = nullptr;
  // reset leaves the count at 1 for a kept first page; newPage below counts the new one from 0.
  _pageCount = 0;
  freeLinkBlocks(false);
  destroyChunks();
  _allocator = allocator;
  _pageSize = pageSize;
  _closed = false;
  newPage(status);
}

void tLintelSGL::reset() {
  if (_first != nullptr) {
    tLintelSGLChunkyLink* link = _first->next;
    // An open list ends in null, a finalized one leads back to the first page; both ends are
    // tested. The next pointer is read before freeLink, which overwrites it.
    while (link != nullptr && link != _first) {
      tLintelSGLChunkyLink* next = link->next;
      freeLink(link);
      link = next;
    }
    // Clears the end and loop flags that compact or finalize may have left.
    setHeaderFlags(_first, 0);
    _first->used = kSGLHeaderBytes;
    _first->previous = _first->next = nullptr;
    _pageCount = 1;
    freeLinkBlocks(true);
  }
  _current = _first;
  _closed = false;
  if (_chunks == nullptr) return;
  // Deletes from the newest end until one chunk is left, the oldest, in which the first page lies
  // at offset 0.
  while (_chunks->getNext() != nullptr) {
    tMemoryChunk* next = _chunks->getNext();
    delete _chunks;
    _chunks = next;
  }
  _chunks->resetChunk();
  // The first page stays where it was, so it keeps its place in the chunk.
  if (_first != nullptr) _chunks->advance(_pageSize);
}

tLintelSGLChunkyLink* tLintelSGL::newPage(tStatus2& status) {
  if (failed(status)) return nullptr;
  if (_allocator == nullptr) {
    setStatus(status, kErrDMANoAllocator, kSGLSource, kNoAllocatorLine);
    return nullptr;
  }
  // A chunk added here stays in the chain even if newLink then fails, and the next call can use
  // it.
  if (_chunks == nullptr || _chunks->getFree() < _pageSize) {
    tMemoryChunk* chunk = createChunk(status);
    if (chunk == nullptr) return nullptr;
    chunk->setNext(_chunks);
    _chunks = chunk;
  }
  tLintelSGLChunkyLink* link = newLink(status);
  if (link == nullptr) return nullptr;
  link->deviceAddress = _chunks->getDeviceAddress() + _chunks->getUsed();
  link->system = _chunks->getSystemAddress() + _chunks->getUsed();
  link->capacity = _pageSize;
  link->previous = _current;
  link->next = nullptr;
  link->used = kSGLHeaderBytes;
  setHeaderFlags(link, 0);
  // The record is complete before the list refers to it, so a failure above leaves the page chain
  // unchanged.
  if (_current != nullptr) _current->next = link;
  _chunks->advance(_pageSize);
  _current = link;
  if (_first == nullptr) _first = link;
  ++_pageCount;
  return link;
}

// Takes what the inline addEntry turns away: a failed status, size 0, a ring, no page or a full
// page. The tests come before newPage, so a refused entry does not leave an empty page behind.
tLintelSGLPosition tLintelSGL::addEntryOnNewPage(uint64_t address, uint32_t size, tStatus2& status) {
  if (failed(status)) return {nullptr, 0};
  if (size == 0) {
    setStatus(status, kErrDMABadSize, kSGLSource, kZeroEntryLine);
    return {nullptr, 0};
  }
  // Entries added to a ring would be linked nowhere.
  if (_closed) {
    setStatus(status, kErrNotAllowed, kSGLSource, __LINE__);
    return {nullptr, 0};
  }
  tLintelSGLChunkyLink* page = _current;
  if (page == nullptr || roomIn(page) < kSGLEntryBytes) {
    page = newPage(status);
    if (page == nullptr) return {nullptr, 0};
  }
  storeEntry(page->system + page->used, size, 0, address);
  page->used += kSGLEntryBytes;
  return {page, 0};
}

void tLintelSGL::addSegment(const tDMASegment& segment, tStatus2& status) {
  // An entry's byte count has 32 bits; a longer segment would be cut short.
  if (segment.length > 0xFFFFFFFFu) {
    setStatus(status, kErrValueTooLarge, kSGLSource, __LINE__);
    return;
  }
  addEntry(segment.address, static_cast<uint32_t>(segment.length), status);
}

void tLintelSGL::addDMAMap(tDMAMap& map, tStatus2& status) {
  while (status.isNotFatal() && map.hasMoreSegments()) addSegment(map.nextSegment(), status);
}

// The same, a page at a time: the page's fill level stays in a register
// while its entries are written.
void tLintelSGL::addDMAMap(tDirectDMAMap& map, tStatus2& status) {
  // Each pass consumes at least one segment, so the loop ends. A refused segment makes the status
  // fatal; the entries stored before it stay in the list.
  while (status.isNotFatal() && map.hasMoreSegments()) {
    tLintelSGLChunkyLink* page = _current;
    if (page == nullptr || _closed || roomIn(page) < kSGLEntryBytes) {
      // A full page, none yet, or a ring: the general way.
      addSegment(map.nextSegment(), status);
      continue;
    }
    uint64_t count = 0;
    const tDMASegment* segments = map.remainingSegments(count);
    uint64_t fit = roomIn(page) / kSGLEntryBytes;
    if (fit > count) fit = count;
    uint8_t* base = page->system;
    uint32_t used = page->used;
    uint64_t taken = 0;
    for (; taken < fit; ++taken) {
      const tDMASegment& segment = segments[taken];
      // Length 0 wraps to the largest unsigned value and is caught by the same test as
      // 0x100000000, while 0xFFFFFFFF still passes.
      if (segment.length - 1 >= 0xFFFFFFFFu) break;  // 0 or wider than 32 bits
      storeEntry(base + used, static_cast<uint32_t>(segment.length), 0, segment.address);
      used += kSGLEntryBytes;
    }
    // Written back before addSegment, which reads the fill level from the page itself.
    page->used = used;
    map.skipSegments(taken);
    // The segment it would not take goes the general way, which says why.
    if (taken < fit) addSegment(map.nextSegment(), status);
  }
}

// The bytes of whole entries from page offset `from` that fit in `limit`.
uint32_t tLintelSGL::wholeEntries(const tLintelSGLChunkyLink* page, uint32_t from, uint64_t limit) const {
  // The caller keeps from at or below the page's fill, or the subtraction below would wrap.
  // Example: used 64, from 16, limit 40 gives stop 56; the walk goes 16, 32, 48, the next entry
  // would end at 64, and the result is 32 bytes, two entries.
  uint32_t used = page->used;
  uint64_t stop = limit < used - from ? from + limit : used;
  uint32_t at = from;
  // Data entries (flags 0) are the common case: stepping over them does not
  // wait for the flags word, only the rare short entry does.
  for (;;) {
    while (at + 16 <= stop && __builtin_expect(loadLE32(page->system + at + 4) == 0, 1)) at += 16;
    if (at + 8 > stop || loadLE32(page->system + at + 4) == 0) break;
    at += 8;
  }
  return at - from;
}

// sourceOffset counts from the end of the header. Source and destination may be the same page,
// which is how finalize repeats a sequence in place; the byte count is settled before the fill
// level changes. Returns fewer bytes than asked when the destination runs out of room, and 0 when
// the offset is at or past the end.
uint32_t tLintelSGL::copy(tLintelSGLChunkyLink* source, uint32_t sourceOffset, tLintelSGLChunkyLink* destination,
                          uint64_t count) {
  uint32_t from = kSGLHeaderBytes + sourceOffset;
  if (from >= source->used) return 0;
  uint64_t limit = count;
  if (limit > roomIn(destination)) limit = roomIn(destination);
  uint32_t bytes = wholeEntries(source, from, limit);
  std::memmove(destination->system + destination->used, source->system + from, bytes);
  destination->used += bytes;
  return bytes;
}

// Fills the page up to limit, header included, from the front of the pages after it, so the order
// of the entries is kept. Emptied pages stay in the chain for compact to remove.
void tLintelSGL::pull(tLintelSGLChunkyLink* page, uint64_t limit, const tLintelSGLChunkyLink* stop) {
  if (limit > page->capacity) limit = page->capacity;
  for (tLintelSGLChunkyLink* giver = page->next; giver != nullptr && giver != stop; giver = giver->next) {
    uint64_t room = limit > page->used ? limit - page->used : 0;
    uint32_t bytes = wholeEntries(giver, kSGLHeaderBytes, room);
    if (bytes == 0) {
      // The giver's next entry does not fit; taking one from a later page instead would change the
      // order.
      if (giver->used > kSGLHeaderBytes) break;
      continue;
    }
    std::memmove(page->system + page->used, giver->system + kSGLHeaderBytes, bytes);
    page->used += bytes;
    // Closes the gap, so the giver's entries again start right after its header.
    std::memmove(giver->system + kSGLHeaderBytes, giver->system + kSGLHeaderBytes + bytes,
                 giver->used - kSGLHeaderBytes - bytes);
    giver->used -= bytes;
    if (giver->used > kSGLHeaderBytes) break;
  }
}

// Moves the tail of the previous page to the front of this one, keeping the entry order. Example:
// target 48, page used 32, giver used 64: 16 bytes are needed, the cut falls at 48, and both pages
// end at 48.
void tLintelSGL::borrow(tLintelSGLChunkyLink* page, uint64_t target) {
  tLintelSGLChunkyLink* giver = page->previous;
  if (giver == nullptr || page->used >= target) return;
  uint64_t need = target - page->used;
  uint64_t room = roomIn(page);
  // The cut: the largest entry boundary of the giver whose tail still
  // reaches the target, moved on while the tail would not fit the page.
  uint32_t entries = giver->used - kSGLHeaderBytes;
  uint32_t cut = kSGLHeaderBytes;
  if (need < entries) cut += wholeEntries(giver, kSGLHeaderBytes, entries - need);
  if (giver->used - cut > room) {
    // The lowest cut whose tail fits the page. If an entry straddles it, the cut moves past that
    // whole entry, by 8 or 16 bytes as wholeEntries counts it.
    uint32_t least = giver->used - static_cast<uint32_t>(room);
    cut += wholeEntries(giver, cut, least - cut);
    if (cut < least) cut += loadLE32(giver->system + cut + 4) != 0 ? 8 : 16;
    if (cut > giver->used) cut = giver->used;
  }
  uint32_t tail = giver->used - cut;
  // The page's own entries move up first to make room for the tail in front of them.
  std::memmove(page->system + kSGLHeaderBytes + tail, page->system + kSGLHeaderBytes, page->used - kSGLHeaderBytes);
  std::memcpy(page->system + kSGLHeaderBytes, giver->system + cut, tail);
  page->used += tail;
  giver->used -= tail;
}

// Returns the number of pages that hold entries. A page still empty after pull had no entries
// behind it either, so it and all later pages can be dropped.
uint64_t tLintelSGL::compact() {
  uint64_t count = 0;
  for (tLintelSGLChunkyLink* page = _first; page != nullptr; page = page->next) {
    pull(page, _pageSize, nullptr);
    if (page->used > kSGLHeaderBytes) {
      ++count;
      continue;
    }
    // An empty first page means an empty list; it is never freed.
    if (page == _first) return 0;
    tLintelSGLChunkyLink* last = page->previous;
    last->next = nullptr;
    while (page != nullptr) {
      tLintelSGLChunkyLink* next = page->next;
      freeLink(page);
      --_pageCount;
      page = next;
    }
    _current = last;
    setHeaderFlags(last, headerFlags(last) | kSGLFlagEnd);
    // page is null here, so the outer loop must not take its step.
    break;
  }
  return count;
}

bool tLintelSGL::balance(tStatus2& status) {
  if (_pageCount <= 1) return true;
  if (_pageCount == 2 && (headerFlags(_current) & kSGLFlagLoop) != 0) return true;
  uint64_t pages = compact();
  // The share of each page divides by the pages that hold entries.
  if (pages == 0) {
    setStatus(status, kErrNotAllowed, kSGLSource, __LINE__);
    return false;
  }
  uint64_t used = _current->used;
  uint64_t size = _pageSize;
  // A last page more than half full is left alone.
  if (used > size / 2) return true;
  // Spreads the last page's free entries over all pages; each gives up k, at least 1. Example:
  // size 512, three pages with 31, 31 and 1 entries: 480 free bytes are 30 entries, k is 10 and
  // the target 352. Borrowing 20 entries, then 10, leaves 21 in each page.
  uint64_t k = ((size - used) >> 4) / pages;
  uint64_t target = size - (k > 1 ? k : 1) * kSGLEntryBytes;
  if (used >= target) return true;
  // Works backwards, since a page that lent its tail may itself be short; stops once the lender
  // still meets the target.
  for (tLintelSGLChunkyLink* page = _current; page != _first; page = page->previous) {
    borrow(page, target);
    if (page->previous->used >= target) break;
  }
  return true;
}

void tLintelSGL::finalize(tStatus2& status) {
  if (failed(status)) return;
  // An empty list has nothing to repeat, and a ring has no end to balance
  // or close again.
  if (_closed || _first == nullptr || _first->used <= kSGLHeaderBytes) {
    setStatus(status, kErrNotAllowed, kSGLSource, __LINE__);
    return;
  }
  if (!balance(status)) return;
  if (_pageCount == 1) {
    tLintelSGLChunkyLink* first = _first;
    uint32_t sequence = first->used - kSGLHeaderBytes;
    // Taken before the entries are repeated, so that a failure leaves the list open with its
    // original contents.
    tLintelSGLChunkyLink* second = newPage(status);
    if (second == nullptr) return;
    uint32_t partial = 0;
    // A single page is made into a ring of two by repeating its sequence. Example: page size 128
    // and entries 1 2 3: the first page becomes 1 2 3 1 2 3 1 with partial 16, and the second 2 3
    // 1 2 3. The second ends on a whole sequence, so the wrap to the first page continues with
    // entry 1.
    for (;;) {
      uint32_t copied = copy(first, 0, first, sequence);
      if (copied != sequence) {
        partial = copied;
        break;
      }
    }
    if (partial != 0) copy(first, partial, second, sequence - partial);
    while (roomIn(second) >= sequence && copy(first, 0, second, sequence) != 0) {
    }
  }
  _current->next = _first;
  _first->previous = _current;
  if (_pageCount == 2) setHeaderFlags(_current, headerFlags(_current) | kSGLFlagLoop);
  // Needs the final fill levels, so it follows balancing and repeating. Bytes 4 to 7, the flags,
  // are left as set before.
  for (tLintelSGLChunkyLink* page = _first;; page = page->next) {
    tLintelSGLChunkyLink* next = page->next;
    storeLE32(page->system, next == nullptr ? 0 : next->used);
    uint64_t address = next == nullptr ? 0 : next->deviceAddress;
    for (int k = 0; k < 8; ++k) page->system[8 + k] = static_cast<uint8_t>(address >> (8 * k));
    if (page == _current) break;
  }
  // The link entries are in place by now, so the device is handed complete pages.
  for (tMemoryChunk* chunk = _chunks; chunk != nullptr; chunk = chunk->getNext()) chunk->syncForDevice();
  _closed = true;
}
