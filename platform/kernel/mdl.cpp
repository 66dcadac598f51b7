// The parts of the MDL calls that only look at descriptors; the ones that
// reach memory are in physicalMemory.cpp.
#include "kernel/mdl.h"

#include "kernel/spinlock.h"

#include <cstdio>
#include <cstdlib>

BOOLEAN Mm64BitPhysicalAddress = 0;

using nPlatformHarness::bugCheck;

namespace {

// The head records its size in 16 bits. A descriptor too large for that
// records the largest value, read as "at least this much".
constexpr uint64_t kLargestRecordedSize = 0x7FFF;

}  // namespace

SIZE_T MmSizeOfMdl(void* base, SIZE_T length) {
  return sizeof(MDL) + sizeof(PFN_NUMBER) * ADDRESS_AND_SIZE_TO_SPAN_PAGES(base, length);
}

void MmInitializeMdl(MDL* mdl, void* base, SIZE_T length) {
  uint64_t size = MmSizeOfMdl(base, length);
  uintptr_t address = reinterpret_cast<uintptr_t>(base);
  mdl->Next = nullptr;
  // With a 48-byte head, for instance, 4089 frame numbers need 32760 bytes and are recorded
  // exactly, while 4090 need 32768 and are recorded as 32767.
  mdl->Size = static_cast<CSHORT>(size > kLargestRecordedSize ? kLargestRecordedSize : size);
  mdl->MdlFlags = 0;
  mdl->Process = nullptr;
  mdl->MappedSystemVa = nullptr;
  // Address 0x12345 splits into page start 0x12000 and offset 0x345; MmGetMdlVirtualAddress adds
  // the two back together.
  mdl->StartVa = reinterpret_cast<void*>(address & ~static_cast<uintptr_t>(kPageSize - 1));
  mdl->ByteCount = static_cast<ULONG>(length);
  mdl->ByteOffset = static_cast<ULONG>(address & (kPageSize - 1));
}

void IoBuildPartialMdl(MDL* source, MDL* target, void* address, ULONG length) {
  uintptr_t sourceStart = reinterpret_cast<uintptr_t>(MmGetMdlVirtualAddress(source));
  uintptr_t start = reinterpret_cast<uintptr_t>(address);
  // An address exactly at the source's end passes. Past this check the offset is at most
  // ByteCount, so the subtractions below cannot wrap.
  if (start < sourceStart || start - sourceStart > source->ByteCount) bugCheck("IoBuildPartialMdl: address outside the source MDL");
  uint64_t offset = start - sourceStart;
  if (length == 0) length = static_cast<ULONG>(source->ByteCount - offset);
  if (length > source->ByteCount - offset) bugCheck("IoBuildPartialMdl: range runs past the source MDL");
  // Mapping a partial MDL sets this flag and unmapping clears it. A rebuild in between would
  // overwrite the address and flags that belong to the live mapping.
  if (target->MdlFlags & MDL_PARTIAL_HAS_BEEN_MAPPED) bugCheck("IoBuildPartialMdl: target MDL is still mapped");
  uint64_t pages = ADDRESS_AND_SIZE_TO_SPAN_PAGES(address, length);
  uint64_t needed = sizeof(MDL) + pages * sizeof(PFN_NUMBER);
  uint64_t recorded = static_cast<uint16_t>(target->Size);
  if (recorded != kLargestRecordedSize && needed > recorded) bugCheck("IoBuildPartialMdl: target MDL too small");

  // Counted from the start of the source's first page, not from its first byte: source offset
  // 0x800 plus 0x900 gives 0x1100, so copying starts at entry 1.
  uint64_t firstPage = (source->ByteOffset + offset) >> kPageShift;
  const PFN_NUMBER* from = MmGetMdlPfnArray(source) + firstPage;
  PFN_NUMBER* to = MmGetMdlPfnArray(target);
  for (uint64_t k = 0; k < pages; ++k) to[k] = from[k];

  target->StartVa = reinterpret_cast<void*>(start & ~static_cast<uintptr_t>(kPageSize - 1));
  target->ByteOffset = static_cast<ULONG>(start & (kPageSize - 1));
  target->ByteCount = length;
  constexpr CSHORT kCarried = MDL_PAGES_LOCKED | MDL_SOURCE_IS_NONPAGED_POOL | MDL_MAPPED_TO_SYSTEM_VA;
  // The target's old flags are replaced, not merged. A carried system address still belongs to the
  // source, so MmMapLockedPagesSpecifyCache refuses a kernel mapping of this target.
  target->MdlFlags = static_cast<CSHORT>(MDL_PARTIAL | (source->MdlFlags & kCarried));
  target->MappedSystemVa =
      (source->MdlFlags & (MDL_SOURCE_IS_NONPAGED_POOL | MDL_MAPPED_TO_SYSTEM_VA)) != 0
          ? static_cast<uint8_t*>(source->MappedSystemVa) + offset
          : nullptr;
}
