#include "registry/routingLocks.h"

#include <cstdlib>

#include "support/status.h"

namespace {

tTopographyLockRecord gTopographyLocks[kTopographyCount];
tComponentLockRecord gComponentLocks[kTopographyCount];

constexpr tSyncParameters kLockParameters{1, 0, 0, 0};

}  // namespace

// The index is one of the enumeration's, never outside input; a bad one is a
// programming error that must not quietly land on another topography.
tTopographyLockRecord& topographyLockRecord(tTopographyIndex index) {
  if (index >= kTopographyCount) std::abort();
  return gTopographyLocks[index];
}

tComponentLockRecord& componentLockRecord(tTopographyIndex index) {
  if (index >= kTopographyCount) std::abort();
  return gComponentLocks[index];
}

void openTopographyLock(tTopographyLockRecord& record) {
  record = tTopographyLockRecord{};
  record.lock = syncOpen(kLockParameters, &record.status);
}

void openComponentLock(tComponentLockRecord& record) {
  record.status.clear();
  int32_t code = 0;
  record.lock = syncOpen(kLockParameters, &code);
  // The open's code is the record's; the platform gives no more detail.
  if (code != 0) setStatus(record.status, code, "registry/routingLocks", __LINE__);
  record.components = nullptr;
  record.decompressionState = nullptr;
  record.referenceCount = 0;
}

void closeTopographyLock(tTopographyLockRecord& record) {
  if (record.status >= 0) {
    syncClose(record.lock);
    // Whatever is still decompressed goes back, whether or not a board still
    // counts on it: after unload nobody can.
    if (record.topography != nullptr || record.decompressionState != nullptr) {
      int32_t status = 0;
      nVQTOV230::tDecompressor::cleanupTopographyDecompression(record.topography, record.decompressionState, status);
    }
  }
  record = tTopographyLockRecord{};
}

void closeComponentLock(tComponentLockRecord& record) {
  if (!failed(record.status)) {
    syncClose(record.lock);
    if (record.components != nullptr || record.decompressionState != nullptr) {
      tStatus2 status;
      nVQTOV230::tDecompressor::cleanupComponentDecompression(record.components, record.decompressionState, status);
    }
  }
  record.status.clear();
  record.lock = nullptr;
  record.components = nullptr;
  record.decompressionState = nullptr;
  record.referenceCount = 0;
}
