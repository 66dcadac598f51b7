// Object broker stand-in: the virtual base of every brokered object and the
// cast by class token that stands in for language run-time type information.
//
// A class token is the address of one pointer-sized word that holds its own
// address. classTokenOf<T>() gives every class such a word without the class
// declaring anything; a class answers casts for its own token and hands every
// other token to its bases, so a cast walks the hierarchy it actually has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hob/memory.h"
#include "objects/tClass.h"

namespace nVQJEX100 {

using tClassToken = const void* const*;

template <class T>
inline const void* gClassTokenWord = &gClassTokenWord<T>;

template <class T>
constexpr tClassToken classTokenOf() {
  return &gClassTokenWord<T>;
}

class tObject {
 public:
  // The two cast entries come first in every virtual table. Given a token,
  // each answers the sub-object of the class whose token it is, or null when
  // no class of this object's hierarchy owns the token.
  virtual const void* ___OBJRTCast(tClassToken token) const;
  virtual void* ___OBJRTDynamicCast(tClassToken token);
  // The registered class of the object's most-derived class; null (with
  // kErrClassNotFound) when that class is not registered.
  virtual tClass* getClass(int32_t& status) const;
  virtual tObject* ___JEXGetTObject() { return this; }
  virtual ~tObject() = default;

  // Brokered objects come from the platform allocator: the deleting
  // destructor gives the memory back there.
  static void* operator new(size_t bytes) noexcept { return _memNewUsingCRT(bytes, 0); }
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void* block) noexcept { _memDelete(block); }
  static void operator delete(void*, void*) noexcept {}

 protected:
  tObject() = default;
  tObject(const tObject&) = default;
  tObject& operator=(const tObject&) = default;
};

// The cast walk of a class Self with the given direct bases: its own token
// gives Self, anything else is asked of each base in turn (the bases' own
// implementations, not the overriders, so the walk cannot loop).
template <class Base, class Self>
void* castThroughBase(Self* self, tClassToken token) {
  return self->Base::___OBJRTDynamicCast(token);
}

template <class Self, class... Bases>
void* castByToken(Self* self, tClassToken token) {
  if (token == classTokenOf<Self>()) return static_cast<void*>(self);
  void* found = nullptr;
  (void)(((found = castThroughBase<Bases>(self, token)) != nullptr) || ...);
  return found;
}

// The typed cast that callers use: null when the object is null or not of T.
template <class T>
T* objectCast(tObject* object) {
  return object == nullptr ? nullptr : static_cast<T*>(object->___OBJRTDynamicCast(classTokenOf<T>()));
}
template <class T>
const T* objectCast(const tObject* object) {
  return object == nullptr ? nullptr : static_cast<const T*>(object->___OBJRTCast(classTokenOf<T>()));
}

}  // namespace nVQJEX100

// The broker face of a class: both cast entries and getClass, for the class
// Self and its direct bases in this scheme, e.g.
//   VQ_OBJECT_CASTS(tLintelQuartzDriver, tTesselDriver)
// A class without bases in this scheme names only itself.
#define VQ_OBJECT_CASTS(Self, ...)                                                                   \
  const void* ___OBJRTCast(::nVQJEX100::tClassToken token) const override {                          \
    return ::nVQJEX100::castByToken<Self __VA_OPT__(, ) __VA_ARGS__>(const_cast<Self*>(this), token); \
  }                                                                                                  \
  void* ___OBJRTDynamicCast(::nVQJEX100::tClassToken token) override {                               \
    return ::nVQJEX100::castByToken<Self __VA_OPT__(, ) __VA_ARGS__>(this, token);                   \
  }                                                                                                  \
  ::nVQJEX100::tClass* getClass(int32_t& status) const override {                                     \
    return ::nVQJEX100::tClass::forToken(::nVQJEX100::classTokenOf<Self>(), status);                  \
  }

using nVQJEX100::classTokenOf;
using nVQJEX100::objectCast;
using nVQJEX100::tClassToken;
using nVQJEX100::tObject;
