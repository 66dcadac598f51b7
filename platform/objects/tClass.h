// Object broker stand-in: class records, registration by name and creation
// by name.
//
// A tClassImplementation is the registration: constructing one makes its
// class creatable by name, destroying it withdraws the class. The broker
// keeps its own copy of the name, so the caller's string may go right after.
#pragma once

#include <cstdint>

#include "objects/tString.h"

namespace nVQJEX100 {

class tObject;
using tClassToken = const void* const*;

// Create: null at once on a negative status, else a new object's tObject
// part (null with the allocator's status when there is no memory).
using tCreateFunction = tObject* (*)(int32_t& status);
// Release: gives an object of the class back.
using tReleaseFunction = void (*)(tObject* object, int32_t& status);

// The broker's own codes.
inline constexpr int32_t kBrokerClassNotFound = -88300;
inline constexpr int32_t kBrokerAbstractClass = -88306;

class tClass {
 public:
  // The class registered under the name, or null with kBrokerClassNotFound.
  // Nothing happens on a negative status.
  static tClass* forName(const tString& name, int32_t& status);
  static tClass* forName(const char* name, int32_t& status);
  // The class registered with the token, or null with kBrokerClassNotFound.
  static tClass* forToken(tClassToken token, int32_t& status);

  // Through the class's create and release functions.
  tObject* newInstance(int32_t& status) const;
  void deleteInstance(tObject* object, int32_t& status) const;

  const char* getName() const { return _name; }
  tClassToken getToken() const { return _token; }

 protected:
  tClass() = default;
  ~tClass() = default;

  char* _name = nullptr;
  tCreateFunction _create = nullptr;
  tReleaseFunction _release = nullptr;
  tClassToken _token = nullptr;
};

class tClassImplementation : public tClass {
 public:
  tClassImplementation(const tString& name, tCreateFunction create, tReleaseFunction release, tClassToken token);
  ~tClassImplementation();
  tClassImplementation(const tClassImplementation&) = delete;
  tClassImplementation& operator=(const tClassImplementation&) = delete;

  // False when the broker refused the class: an empty or failed name, a name
  // or token already registered, or no memory for its copy of the name. A
  // refused class is not creatable, and its destruction withdraws nothing.
  bool isRegistered() const { return _registered; }

 private:
  friend struct tBrokerRegistry;
  tClassImplementation* _previous = nullptr;
  tClassImplementation* _next = nullptr;
  // The chains of the broker's two hash indexes, by name and by token.
  tClassImplementation* _nextByName = nullptr;
  tClassImplementation* _nextByToken = nullptr;
  bool _registered = false;
};

}  // namespace nVQJEX100

namespace nPlatformHarness {
// Number of classes registered with the broker now, and a walk over them
// (newest last) for listings.
uint32_t brokerClassCount();
void forEachBrokerClass(void (*visit)(const nVQJEX100::tClass& entry, void* context), void* context);
}  // namespace nPlatformHarness

using nVQJEX100::tClass;
using nVQJEX100::tCreateFunction;
using nVQJEX100::tReleaseFunction;
using nVQJEX100::tClassImplementation;
