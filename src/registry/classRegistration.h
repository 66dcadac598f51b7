// The create and release functions that the class registry hands to the
// object broker: one create per concrete class (a template), one common
// release for all of them, and the pair that refuses abstract classes.
#pragma once

#include <cstdint>
#include <new>

#include "hob/memory.h"
#include "objects/tClass.h"
#include "objects/tObject.h"
#include "support/statusCodes.h"

// Deletes the object through its virtual deleting destructor, unless the
// status already holds an error or there is no object.
void commonRelease(tObject* object, int32_t& status);

// Both refuse with kErrAbstractClass unless the status already holds an
// error. The broker hands them a plain code.
tObject* abstractCreate(int32_t& status);
void abstractRelease(tObject* object, int32_t& status);

// The create function of a concrete class T: null at once on an error
// status; otherwise the object from the platform allocator (flags 0, the
// caller's status), default-constructed, as its tObject part.
template <class T>
tObject* createInstance(int32_t& status) {
  if (status < 0) return nullptr;
  void* block = _memNewUsingCRT(sizeof(T), 0, &status);
  if (block == nullptr) return nullptr;
  return ::new (block) T();
}
