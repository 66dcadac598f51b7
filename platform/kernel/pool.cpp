#include "kernel/pool.h"

#include "harness/faults.h"
#include "kernel/spinlock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A header in front of every block remembers its tag and size.
struct alignas(16) tPoolHeader {
  uint32_t magic;
  uint32_t tag;
  size_t bytes;
  POOL_TYPE type;
};
constexpr uint32_t kPoolMagic = 0x6C6F6F50;  // "Pool"

// Paged memory may be out on disk, and a page fault cannot be served above
// APC level; no pool at all is served above DISPATCH level. On the target
// either is a bug check.
void checkPoolIrql(POOL_TYPE type, const char* what) {
  KIRQL irql = KeGetCurrentIrql();
  if (irql > DISPATCH_LEVEL) nPlatformHarness::bugCheck(what);
  if (type == PagedPool && irql > APC_LEVEL) nPlatformHarness::bugCheck(what);
}

}  // namespace

void* ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag) {
  checkPoolIrql(type, type == PagedPool ? "paged pool allocated above APC level" : "pool allocated above DISPATCH level");
  if (nPlatformHarness::tAllocationFaults::shouldFail(tag)) return nullptr;
  if (bytes > SIZE_MAX - sizeof(tPoolHeader)) return nullptr;
  auto* header = static_cast<tPoolHeader*>(std::malloc(sizeof(tPoolHeader) + bytes));
  if (header == nullptr) return nullptr;
  header->magic = kPoolMagic;
  header->tag = tag;
  header->bytes = bytes;
  header->type = type;
  nPlatformHarness::tAllocationFaults::noteAllocated(tag);
  return header + 1;
}

void ExFreePoolWithTag(void* block, ULONG tag) {
  if (block == nullptr) return;
  auto* header = static_cast<tPoolHeader*>(block) - 1;
  if (header->magic != kPoolMagic || header->tag != tag) {
    std::fprintf(stderr, "pool: block %p freed with tag %08x, allocated with %08x\n", block, tag, header->tag);
    std::abort();
  }
  checkPoolIrql(header->type,
                header->type == PagedPool ? "paged pool freed above APC level" : "pool freed above DISPATCH level");
  header->magic = 0;
  nPlatformHarness::tAllocationFaults::noteFreed(tag);
  std::free(header);
}
