#include "drivers/routing/tTopographyClass.h"

#include <cstring>
#include <new>

#include "hob/memory.h"
#include "routing/decompressor.h"
#include "routing/terminalPool.h"
#include "support/status.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kSource = "tTopography";

// The module's rule on bare codes.
void mergeCode(int32_t& status, int32_t incoming) {
  if (statusMergeTakes(status, incoming)) status = incoming;
}

// The class lock, held for one scope; a record whose lock never opened (or
// a module not loaded) leaves the code and takes nothing.
class tHeldLock {
 public:
  explicit tHeldLock(iSync* lock) : _lock(lock) {
    if (_lock != nullptr) _lock->acquire();
  }
  ~tHeldLock() {
    if (_lock != nullptr) _lock->release();
  }
  tHeldLock(const tHeldLock&) = delete;
  tHeldLock& operator=(const tHeldLock&) = delete;
  bool held() const { return _lock != nullptr; }

 private:
  iSync* _lock;
};

void destroyNode(tRoutingDeviceNode* node) {
  node->~tRoutingDeviceNode();
  _memDelete(node);
}

}  // namespace

void acquireTopography(tTopographyLockRecord& record, const tTopographyData& data, int32_t& status) {
  mergeCode(status, record.status);
  if (status < 0) return;
  tHeldLock lock(record.lock);
  if (!lock.held()) {
    mergeCode(status, kErrMissingObject);
    return;
  }
  if (++record.referenceCount != 1) return;
  const tSSVersion version(kTopographyGeneratorVersion);
  record.topography = nVQTOV230::tDecompressor::decompressTopography(
      version, data.graphInflatedSize, data.graph.data(), static_cast<uint32_t>(data.graph.size()), data.tags.data(),
      static_cast<uint32_t>(data.tags.size()), data.terminalSets, record.decompressionState, status);
  // A failed first reference holds nothing: the next acquire tries again.
  if (status < 0 || record.topography == nullptr) {
    record.referenceCount = 0;
    record.topography = nullptr;
    mergeCode(status, kErrValueTooLarge);
  }
}

void releaseTopography(tTopographyLockRecord& record, int32_t& status) {
  mergeCode(status, record.status);
  if (status < 0) return;
  tHeldLock lock(record.lock);
  if (!lock.held()) {
    mergeCode(status, kErrMissingObject);
    return;
  }
  if (record.referenceCount == 0) {
    mergeCode(status, kErrNotAllowed);
    return;
  }
  if (--record.referenceCount == 0)
    nVQTOV230::tDecompressor::cleanupTopographyDecompression(record.topography, record.decompressionState, status);
}

void acquireComponents(tComponentLockRecord& record, const tTopographyData& data, tStatus2& status) {
  mergeStatus(status, record.status);
  if (failed(status)) return;
  tHeldLock lock(record.lock);
  if (!lock.held()) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (++record.referenceCount != 1) return;
  const tSSVersion version(kTopographyGeneratorVersion);
  record.components = nVQTOV230::tDecompressor::decompressComponents(
      version, data.componentsInflatedSize, data.components.data(), static_cast<uint32_t>(data.components.size()),
      data.componentTable.data(), static_cast<uint32_t>(data.componentTable.size()), record.decompressionState,
      status);
  // The slices point into the records: all of them must be there.
  if (!failed(status) &&
      nVQTOV230::tDecompressor::componentRecordCount(record.decompressionState) < recordsReached(data.slices)) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    tStatus2 cleanup;
    nVQTOV230::tDecompressor::cleanupComponentDecompression(record.components, record.decompressionState, cleanup);
  }
  if (failed(status) || record.components == nullptr) {
    record.referenceCount = 0;
    record.components = nullptr;
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
  }
}

void releaseComponents(tComponentLockRecord& record, tStatus2& status) {
  mergeStatus(status, record.status);
  if (failed(status)) return;
  tHeldLock lock(record.lock);
  if (!lock.held()) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (record.referenceCount == 0) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (--record.referenceCount == 0)
    nVQTOV230::tDecompressor::cleanupComponentDecompression(record.components, record.decompressionState, status);
}

tRoutingDeviceNode* registerRoutingDevice(const tTopographyData& data, iDevice& node, const tGUID& device,
                                          std::span<iRoutableResource* const> routables, uint32_t mask,
                                          tStatus2& status) {
  if (failed(status)) return nullptr;
  if (routables.size() != data.slices.size()) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return nullptr;
  }
  void* block = _memNewUsingCRT(sizeof(tRoutingDeviceNode), kMemNonPaged);
  if (block == nullptr) {
    // Nothing registered must not read as success.
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return nullptr;
  }
  auto* routing = ::new (block) tRoutingDeviceNode(status);
  if (failed(status)) {
    destroyNode(routing);
    return nullptr;
  }
  routing->setGeneratorVersion(tSSVersion(kTopographyGeneratorVersion), status);
  routing->setTopographyClassName(data.className, status);
  routing->setDIMDevice(node, status);
  routing->setVerticesCount(data.vertexCount, status);
  routing->setTerminalSetsMask(mask, status);
  tComponentLockRecord& components = componentLockRecord(data.index);
  acquireComponents(components, data, status);
  const bool referenced = !failed(status);
  // Our own reference keeps the records while the node is built.
  const nVQTOV210::tComponentConfigurationNode* records = referenced ? components.components : nullptr;
  for (size_t place = 0; place < data.slices.size(); ++place) {
    const tRoutableSlice& slice = data.slices[place];
    routing->addRoutable2(static_cast<uint32_t>(place), routables[place],
                          records == nullptr ? nullptr : records + slice.first, slice.count, 0, slice.flag, status);
  }
  if (!failed(status)) tPoolOfRoutingPools::addDevice(device, *routing, status);
  if (!failed(status)) return routing;
  destroyNode(routing);
  if (referenced) {
    // The registration's error is the one the caller sees.
    tStatus2 own;
    releaseComponents(components, own);
  }
  return nullptr;
}

void unregisterRoutingDevice(const tTopographyData& data, const tGUID& device, tStatus2& status) {
  if (failed(status)) return;
  tRoutingDeviceNode* routing = tPoolOfRoutingPools::removeDevice(device, status);
  if (routing == nullptr) return;
  destroyNode(routing);
  tStatus2 own;
  releaseComponents(componentLockRecord(data.index), own);
  mergeStatus(status, own);
}

uint32_t parseTerminalSetMask(const char* const* table, const char* const* names) {
  uint32_t mask = 0;
  if (table == nullptr || names == nullptr) return mask;
  for (const char* const* name = names; *name != nullptr; ++name) {
    for (uint32_t bit = 0; bit < kTerminalSetNameCount; ++bit) {
      if (std::strcmp(table[bit], kNotATerminalSet) == 0) continue;
      if (std::strcmp(table[bit], *name) == 0) mask |= 1u << bit;
    }
  }
  return mask;
}

}  // namespace nVQTESSL100
