// Every object of the module comes from the platform layer's allocator and
// none of its allocations throws: a class that derives from tModuleObject is
// created with plain `new`, which yields null (and runs no constructor) when
// memory is exhausted.
#pragma once

#include <cstddef>
#include <new>

#include "hob/memory.h"

struct tModuleObject {
  static void* operator new(size_t bytes) noexcept { return _memNewUsingCRT(bytes, kMemNonPaged); }
  static void* operator new[](size_t bytes) noexcept { return _memNewUsingCRT(bytes, kMemNonPaged); }
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void* block, size_t) noexcept { _memDelete(block); }
  static void operator delete[](void* block, size_t) noexcept { _memDelete(block); }
  static void operator delete(void*, void*) noexcept {}
};

// For types that cannot derive from tModuleObject (arrays of plain values).
template <class T, class... Args>
T* moduleNew(Args&&... args) noexcept {
  void* block = _memNewUsingCRT(sizeof(T), kMemNonPaged);
  return block == nullptr ? nullptr : ::new (block) T(static_cast<Args&&>(args)...);
}

template <class T>
void moduleDelete(T* object) noexcept {
  if (object == nullptr) return;
  object->~T();
  _memDelete(object);
}
