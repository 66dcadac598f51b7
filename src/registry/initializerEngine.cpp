#include <new>

#include "objects/tString.h"
#include "package/windows/moduleLifetime.h"
#include "registry/initializerTable.h"

namespace {

tInitializerObserver gObserver = nullptr;
void* gObserverContext = nullptr;

void notify(const tInitializerEntry& entry, tInitializerEvent event) {
  if (gObserver != nullptr) gObserver(entry, event, gObserverContext);
}

tClassImplementation& registrationIn(const tInitializerEntry& entry) {
  return *std::launder(reinterpret_cast<tClassImplementation*>(static_cast<tRegistrationStorage*>(entry.object)->bytes));
}

tResourceTypeName& nameOf(const tInitializerEntry& entry) {
  return resourceTypeNameSlot(static_cast<tResourceType>(entry.index));
}

// Takes down what one entry built. Also the exit-list step of that entry.
void undoEntry(const tInitializerEntry& entry) {
  switch (entry.kind) {
    case tInitializerKind::kUseCount:
      dropInitializerUser();
      break;
    case tInitializerKind::kClassRegistration:
      registrationIn(entry).~tClassImplementation();
      break;
    case tInitializerKind::kStaticInstance:
    case tInitializerKind::kConstantObject:
    case tInitializerKind::kConstructedObject:
      if (entry.undo != nullptr) entry.undo();
      break;
    case tInitializerKind::kResourceTypeName:
      freeResourceTypeName(nameOf(entry));
      break;
    case tInitializerKind::kTopographyLock:
      closeTopographyLock(topographyLockRecord(static_cast<tTopographyIndex>(entry.index)));
      break;
    case tInitializerKind::kComponentLock:
      closeComponentLock(componentLockRecord(static_cast<tTopographyIndex>(entry.index)));
      break;
  }
}

void undoStep(const void* context) {
  const auto& entry = *static_cast<const tInitializerEntry*>(context);
  undoEntry(entry);
  notify(entry, tInitializerEvent::kUndone);
}

// Builds what the entry stands for; false when it could not be built, with
// nothing of it left behind.
bool buildEntry(const tInitializerEntry& entry) {
  switch (entry.kind) {
    case tInitializerKind::kUseCount:
      addInitializerUser();
      return true;
    case tInitializerKind::kClassRegistration: {
      // A class already registered keeps its record, which lives in this
      // entry's storage: building over it would tear the broker's list.
      int32_t probe = 0;
      if (tClass::forToken(entry.token, probe) != nullptr) return false;
      // The broker copies the name; the temporary goes right after.
      nVQJEX100::tString name(entry.name);
      auto* registration = ::new (static_cast<tRegistrationStorage*>(entry.object)->bytes)
          tClassImplementation(name, entry.create, entry.release, entry.token);
      if (registration->isRegistered()) return true;
      registration->~tClassImplementation();
      return false;
    }
    case tInitializerKind::kStaticInstance:
    case tInitializerKind::kConstructedObject:
      if (entry.build != nullptr) entry.build();
      return true;
    case tInitializerKind::kConstantObject:
      return true;
    case tInitializerKind::kResourceTypeName:
      return buildResourceTypeName(nameOf(entry), entry.name);
    case tInitializerKind::kTopographyLock:
      openTopographyLock(topographyLockRecord(static_cast<tTopographyIndex>(entry.index)));
      return true;
    case tInitializerKind::kComponentLock:
      openComponentLock(componentLockRecord(static_cast<tTopographyIndex>(entry.index)));
      return true;
  }
  return false;
}

}  // namespace

bool runInitializerEntries(std::span<const tInitializerEntry> entries) {
  for (const tInitializerEntry& entry : entries) {
    bool built = buildEntry(entry);
    // Without its exit node the entry's undo step would be lost: take the
    // entry down at once instead and fail the load.
    if (built && addExitHandlerWithContext(&undoStep, &entry) != 0) {
      undoEntry(entry);
      built = false;
    }
    if (!built) {
      notify(entry, tInitializerEvent::kFailed);
      return false;
    }
    notify(entry, tInitializerEvent::kBuilt);
  }
  return true;
}

void setInitializerObserver(tInitializerObserver observer, void* context) {
  gObserver = observer;
  gObserverContext = context;
}
