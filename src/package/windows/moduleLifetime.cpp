#include "package/windows/moduleLifetime.h"

#include "hob/memory.h"
#include "registry/initializerTable.h"

namespace {

struct tExitNode {
  tExitNode* next;
  void (*handler)();
  void (*contextHandler)(const void* context);
  const void* context;
};

// Serialized by the kernel loader: load, unload and the wrapper's phases
// never overlap, so none of this carries a lock.
uint32_t gInitializerCount = 0;
uint8_t gInitializersRan = 0;
tExitNode* gExitList = nullptr;

uint32_t pushExitNode(void (*handler)(), void (*contextHandler)(const void*), const void* context) {
  auto* node = static_cast<tExitNode*>(_memNewUsingCRT(sizeof(tExitNode), kMemNonPaged));
  if (node == nullptr) return 1;
  *node = tExitNode{gExitList, handler, contextHandler, context};
  gExitList = node;
  return 0;
}

}  // namespace

uint32_t addExitHandler(void (*handler)()) { return pushExitNode(handler, nullptr, nullptr); }

uint32_t addExitHandlerWithContext(void (*handler)(const void*), const void* context) {
  return pushExitNode(nullptr, handler, context);
}

bool runStaticInitializers() {
  if (gInitializerCount != 0) {
    ++gInitializerCount;
    return true;
  }
  gInitializersRan = 1;
  return runInitializerEntries(staticInitializerTable());
}

void runExitList() {
  if (gInitializerCount == 0) return;
  if (gInitializerCount != 1 || gInitializersRan != 1) {
    --gInitializerCount;
    return;
  }
  while (gExitList != nullptr) {
    // Unlinked before it runs, so a handler that pushes another one does not
    // have its node overwritten.
    tExitNode* node = gExitList;
    gExitList = node->next;
    if (node->contextHandler != nullptr) {
      node->contextHandler(node->context);
    } else if (node->handler != nullptr) {
      node->handler();
    }
    _memDelete(node);
  }
}

uint32_t initializerCount() { return gInitializerCount; }
bool initializersRan() { return gInitializersRan != 0; }

void addInitializerUser() { ++gInitializerCount; }
void dropInitializerUser() { --gInitializerCount; }
