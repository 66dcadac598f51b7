#include "kernel/pool.h"

#include "harness/faults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A header in front of every block remembers its tag and size.
struct alignas(16) tPoolHeader {
  uint32_t magic;
  uint32_t tag;
  size_t bytes;
};
constexpr uint32_t kPoolMagic = 0x6C6F6F50;  // "Pool"

}  // namespace

void* ExAllocatePoolWithTag(POOL_TYPE, SIZE_T bytes, ULONG tag) {
  if (nPlatformHarness::tAllocationFaults::shouldFail(tag)) return nullptr;
  if (bytes > SIZE_MAX - sizeof(tPoolHeader)) return nullptr;
  auto* header = static_cast<tPoolHeader*>(std::malloc(sizeof(tPoolHeader) + bytes));
  if (header == nullptr) return nullptr;
  header->magic = kPoolMagic;
  header->tag = tag;
  header->bytes = bytes;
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
  header->magic = 0;
  nPlatformHarness::tAllocationFaults::noteFreed(tag);
  std::free(header);
}
