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

// The two kinds of status the class-wide state meets: the topography's
// bare code and the component set's tStatus2, each merged by the module's
// rule.
void mergeIn(int32_t& status, int32_t incoming) {
  if (statusMergeTakes(status, incoming)) status = incoming;
}
void mergeIn(tStatus2& status, const tStatus2& incoming) { mergeStatus(status, incoming); }
bool holdsError(int32_t status) { return status < 0; }
bool holdsError(const tStatus2& status) { return failed(status); }
void raiseIn(int32_t& status, int32_t code, uint32_t) { mergeIn(status, code); }
void raiseIn(tStatus2& status, int32_t code, uint32_t line) { setStatus(status, code, kSource, line); }

// Runs `body` with the record's lock held, after merging the open's status
// into the caller's: a lock that did not open (or a module not loaded)
// gives its code, an error on entry changes nothing.
template <class tRecord, class tCode, class tBody>
void underLock(tRecord& record, tCode& status, tBody&& body) {
  mergeIn(status, record.status);
  if (holdsError(status)) return;
  if (record.lock == nullptr) {
    raiseIn(status, kErrMissingObject, __LINE__);
    return;
  }
  record.lock->acquire();
  body();
  record.lock->release();
}

// One reference given back; the last one frees what was decompressed. A
// release without a reference is refused and the count stays at 0.
template <class tRecord, class tCode, class tCleanup>
void giveBack(tRecord& record, tCode& status, tCleanup&& cleanup) {
  underLock(record, status, [&] {
    if (record.referenceCount == 0) {
      raiseIn(status, kErrNotAllowed, __LINE__);
      return;
    }
    if (--record.referenceCount == 0) cleanup();
  });
}

void destroyNode(tRoutingDeviceNode* node) {
  node->~tRoutingDeviceNode();
  _memDelete(node);
}

}  // namespace

void acquireTopography(tTopographyLockRecord& record, const tTopographyData& data, int32_t& status) {
  underLock(record, status, [&] {
    if (++record.referenceCount != 1) return;
    const tSSVersion version(kTopographyGeneratorVersion);
    record.topography = nVQTOV230::tDecompressor::decompressTopography(
        version, data.graphInflatedSize, data.graph.data(), static_cast<uint32_t>(data.graph.size()),
        data.tags.data(), static_cast<uint32_t>(data.tags.size()), data.terminalSets, record.decompressionState,
        status);
    // A failed first reference holds nothing: the next acquire tries again.
    if (status < 0 || record.topography == nullptr) {
      record.referenceCount = 0;
      record.topography = nullptr;
      mergeIn(status, kErrValueTooLarge);
    }
  });
}

void releaseTopography(tTopographyLockRecord& record, int32_t& status) {
  giveBack(record, status, [&] {
    nVQTOV230::tDecompressor::cleanupTopographyDecompression(record.topography, record.decompressionState, status);
  });
}

void acquireComponents(tComponentLockRecord& record, const tTopographyData& data, tStatus2& status) {
  underLock(record, status, [&] {
    if (++record.referenceCount != 1) return;
    const tSSVersion version(kTopographyGeneratorVersion);
    record.components = nVQTOV230::tDecompressor::decompressComponents(
        version, data.componentsInflatedSize, data.components.data(),
        static_cast<uint32_t>(data.components.size()), data.componentTable.data(),
        static_cast<uint32_t>(data.componentTable.size()), record.decompressionState, status);
    // The slices point into the records: all of them must be there.
    if (!failed(status) &&
        nVQTOV230::tDecompressor::componentRecordCount(record.decompressionState) < recordsReached(data.slices)) {
      setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
      tStatus2 cleanup;
      nVQTOV230::tDecompressor::cleanupComponentDecompression(record.components, record.decompressionState,
                                                              cleanup);
    }
    if (failed(status) || record.components == nullptr) {
      record.referenceCount = 0;
      record.components = nullptr;
      setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    }
  });
}

void releaseComponents(tComponentLockRecord& record, tStatus2& status) {
  giveBack(record, status, [&] {
    nVQTOV230::tDecompressor::cleanupComponentDecompression(record.components, record.decompressionState, status);
  });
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
