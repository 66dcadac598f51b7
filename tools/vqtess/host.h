// vqtess plays the driver stack: it gives the module a platform with the
// board list's boards in its device tree, loads it the way the kernel does
// (DllInitialize with the driver's registry path), hands it its WDM-wrapper
// state, and unloads it again.
#pragma once

#include <memory>
#include <vector>

#include "boardList.h"
#include "hob/deviceTree.h"
#include "kernel/types.h"
#include "registry/initializerTable.h"

namespace nVqtess {

class tModuleHost {
 public:
  explicit tModuleHost(const std::vector<tBoard>& boards);
  ~tModuleHost();  // unloads when still loaded
  tModuleHost(const tModuleHost&) = delete;
  tModuleHost& operator=(const tModuleHost&) = delete;

  // With the initializer entries built and undone recorded in order.
  NTSTATUS load();
  void unload();
  bool loaded() const { return _loaded; }
  // The platform's device tree with a node per board.
  nPlatformHarness::tDeviceTreeStandIn& tree() { return *_tree; }

  const std::vector<const tInitializerEntry*>& built() const { return _built; }
  const std::vector<const tInitializerEntry*>& undone() const { return _undone; }
  // The entry that could not be built, or null.
  const tInitializerEntry* failed() const { return _failed; }

 private:
  static void observe(const tInitializerEntry& entry, tInitializerEvent event, void* context);

  std::unique_ptr<nPlatformHarness::tDeviceTreeStandIn> _tree;
  bool _loaded = false;
  std::vector<const tInitializerEntry*> _built;
  std::vector<const tInitializerEntry*> _undone;
  const tInitializerEntry* _failed = nullptr;
};

// "resource-type name", "class registration", ... for listings.
const char* initializerKindName(tInitializerKind kind);

}  // namespace nVqtess
