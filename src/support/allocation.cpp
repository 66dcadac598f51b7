#include "support/allocation.h"

#include "hob/memory.h"
#include "kernel/print.h"
#include "support/tStatusRecord.h"

void* allocateWithStatus(uint64_t size, tStatus& record) {
  if (record.isError()) return nullptr;
  void* block = _memNewUsingCRT(static_cast<size_t>(size), kMemNonPaged);
  if (block == nullptr) record.setCode(-52000, "vqtesslk", "protons/cppnewdelete/memoryallocation", 327);
  return block;
}

int32_t formatBoundedV(char* buffer, uint64_t length, const char* format, va_list arguments) {
  int n = _vsnprintf(buffer, static_cast<size_t>(length), format, arguments);
  if (length != 0) buffer[length - 1] = '\0';
  return n;
}

int32_t formatBounded(char* buffer, uint64_t length, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int32_t n = formatBoundedV(buffer, length, format, arguments);
  va_end(arguments);
  return n;
}
