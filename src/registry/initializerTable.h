// The static-initializer table: what the module builds at load, one entry a
// line, in the order it is built. Each entry pushes its undo step on the
// module's exit list, so unload (or a failed load) tears everything down in
// exactly the reverse order.
//
// The table is data (staticInitializerTable.cpp) and one engine runs it.
// Registering a class is one line at its place in the table:
//   concreteClass<nVQTESSL100::tLintelQuartzDriver>("nVQTESSL100::tLintelQuartzDriver"),
//   abstractClass<nVQTESSL100::iAO_DACSupervisor>("nVQTESSL100::iAO_DACSupervisor"),
// The class needs a default constructor, tObject as a (virtual) base and its
// casts (VQ_OBJECT_CASTS); its token is classTokenOf<T>(), its create
// function createInstance<T> (or its own, as a second argument), its release
// the common one.
#pragma once

#include <cstdint>
#include <new>
#include <span>

#include "objects/tClass.h"
#include "objects/tObject.h"
#include "registry/classRegistration.h"
#include "registry/resourceTypeNames.h"
#include "registry/routingLocks.h"

enum class tInitializerKind : uint8_t {
  kUseCount,           // the module's use count; undone last of all
  kClassRegistration,  // one class registered by name with the broker
  kStaticInstance,     // one module-wide object built by its default constructor
  kResourceTypeName,   // one resource-type name string on the module heap
  kConstantObject,     // a stateless object: nothing at load, reset at unload
  kConstructedObject,  // a module-wide object constructed at load
  kTopographyLock,     // the lock of one topography's graph
  kComponentLock,      // the lock of one topography's components
};

// Storage of one registration record, in zero-initialized data.
struct alignas(tClassImplementation) tRegistrationStorage {
  unsigned char bytes[sizeof(tClassImplementation)];
};

template <class T>
inline tRegistrationStorage gRegistrationOf{};

// Storage of the module-wide instance of T made by a kStaticInstance entry.
template <class T>
struct alignas(T) tInstanceStorage {
  unsigned char bytes[sizeof(T)];
};
template <class T>
inline tInstanceStorage<T> gInstanceOf{};

// The instance itself, between its entry and its undo step.
template <class T>
T& staticInstanceOf() {
  return *std::launder(reinterpret_cast<T*>(gInstanceOf<T>.bytes));
}

struct tInitializerEntry {
  tInitializerKind kind;
  // The registered class name, the resource-type text, or what the entry
  // builds (for listings).
  const char* name;
  bool isAbstract = false;
  tCreateFunction create = nullptr;
  tReleaseFunction release = nullptr;
  tClassToken token = nullptr;
  void* object = nullptr;         // registration storage
  uint32_t index = 0;             // resource type, topography
  void (*build)() = nullptr;      // static instance, constructed object
  void (*undo)() = nullptr;       // static instance, constructed or constant object
};

// The entry kinds, as the table writes them.
constexpr tInitializerEntry useCount() { return {tInitializerKind::kUseCount, "use count"}; }

template <class T>
constexpr tInitializerEntry concreteClass(const char* name) {
  return {tInitializerKind::kClassRegistration, name, false, &createInstance<T>, &commonRelease, classTokenOf<T>(),
          &gRegistrationOf<T>};
}

// A class whose create function is its own rather than createInstance<T>.
template <class T>
constexpr tInitializerEntry concreteClass(const char* name, tCreateFunction create) {
  return {tInitializerKind::kClassRegistration, name, false, create, &commonRelease, classTokenOf<T>(),
          &gRegistrationOf<T>};
}

template <class T>
constexpr tInitializerEntry abstractClass(const char* name) {
  return {tInitializerKind::kClassRegistration, name, true, &abstractCreate, &abstractRelease, classTokenOf<T>(),
          &gRegistrationOf<T>};
}

template <class T>
void buildStaticInstance() {
  ::new (static_cast<void*>(gInstanceOf<T>.bytes)) T();
}
template <class T>
void destroyStaticInstance() {
  staticInstanceOf<T>().~T();
}
template <class T>
constexpr tInitializerEntry staticInstance(const char* name) {
  tInitializerEntry entry{tInitializerKind::kStaticInstance, name};
  entry.build = &buildStaticInstance<T>;
  entry.undo = &destroyStaticInstance<T>;
  return entry;
}

constexpr tInitializerEntry resourceTypeName(tResourceType type, const char* text) {
  tInitializerEntry entry{tInitializerKind::kResourceTypeName, text};
  entry.index = type;
  return entry;
}
constexpr tInitializerEntry constantObject(const char* name, void (*reset)()) {
  tInitializerEntry entry{tInitializerKind::kConstantObject, name};
  entry.undo = reset;
  return entry;
}
constexpr tInitializerEntry constructedObject(const char* name, void (*construct)(), void (*destroy)()) {
  tInitializerEntry entry{tInitializerKind::kConstructedObject, name};
  entry.build = construct;
  entry.undo = destroy;
  return entry;
}
constexpr tInitializerEntry topographyLock(tTopographyIndex topography, const char* topographyName) {
  tInitializerEntry entry{tInitializerKind::kTopographyLock, topographyName};
  entry.index = topography;
  return entry;
}
constexpr tInitializerEntry componentLock(tTopographyIndex topography, const char* topographyName) {
  tInitializerEntry entry{tInitializerKind::kComponentLock, topographyName};
  entry.index = topography;
  return entry;
}

// The module's table.
std::span<const tInitializerEntry> staticInitializerTable();

// Runs the entries in order, each pushing its undo step. An entry that
// cannot be built completely (a name or exit node that cannot be had, a
// class the broker refuses) undoes itself and stops the run: false, and the
// caller unwinds what ran through the exit list.
bool runInitializerEntries(std::span<const tInitializerEntry> entries);

// Sees every entry built, refused and undone (tests, the host program).
enum class tInitializerEvent : uint8_t { kBuilt, kFailed, kUndone };
using tInitializerObserver = void (*)(const tInitializerEntry& entry, tInitializerEvent event, void* context);
void setInitializerObserver(tInitializerObserver observer, void* context);
