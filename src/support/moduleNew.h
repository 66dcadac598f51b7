// Every object of the module comes from the platform layer's allocator and
// none of its allocations throws: a class that derives from tModuleObject is
// created with plain `new`, which yields null (and runs no constructor) when
// memory is exhausted.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include "hob/memory.h"
#include "support/status.h"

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

// A polymorphic object may be held through a base that does not start it:
// the block given back is the whole object's.
template <class T>
void moduleDelete(T* object) noexcept {
  if (object == nullptr) return;
  void* block = object;
  if constexpr (std::is_polymorphic_v<T>) block = dynamic_cast<void*>(object);
  object->~T();
  _memDelete(block);
}

// The one owner of an object made with the module's non-throwing `new`.
// Bring-up follows one rule through it: a failing step deletes only what it
// was building (its own tModulePtr going out of scope), and the owner's
// destructor tears down whatever exists, in reverse order of the members.
// Works for tModuleObject classes (plain `delete`) and for moduleNew'd ones.
template <class T>
class tModulePtr {
 public:
  tModulePtr() noexcept = default;
  explicit tModulePtr(T* object) noexcept : _object(object) {}
  ~tModulePtr() { reset(); }
  tModulePtr(tModulePtr&& other) noexcept : _object(other.release()) {}
  tModulePtr& operator=(tModulePtr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  tModulePtr(const tModulePtr&) = delete;
  tModulePtr& operator=(const tModulePtr&) = delete;

  T* get() const noexcept { return _object; }
  T* operator->() const noexcept { return _object; }
  T& operator*() const noexcept { return *_object; }
  explicit operator bool() const noexcept { return _object != nullptr; }

  T* release() noexcept {
    T* object = _object;
    _object = nullptr;
    return object;
  }
  void reset(T* object = nullptr) noexcept {
    T* old = _object;
    _object = object;
    destroy(old);
  }

 private:
  static void destroy(T* object) noexcept {
    if (object == nullptr) return;
    if constexpr (std::is_base_of_v<tModuleObject, T>) {
      delete object;
    } else {
      moduleDelete(object);
    }
  }

  T* _object = nullptr;
};

// Takes an object just made with the module's `new` into `slot`: it is kept
// only when it was made and the status holds no error; otherwise it is
// deleted at once and the slot keeps what it held. A null `made` is the
// allocator's failure, reported under the caller's source and line. True
// when the object was kept.
template <class T, class U>
bool holdNew(tModulePtr<T>& slot, U* made, tStatus2& status, const char* source, uint32_t line) {
  tModulePtr<U> owner(made);
  if (!owner) setStatus(status, kErrOutOfMemory, source, line);
  if (failed(status)) return false;
  slot.reset(owner.release());
  return true;
}
