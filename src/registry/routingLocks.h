// The locks of the routing topographies: per topography one lock around its
// lazily decompressed graph and one around its decompressed components. The
// initializer table opens them at load; the topography classes and their
// registrars fill the decompression state while holding them; the undo steps
// here close them and hand back whatever is still decompressed.
#pragma once

#include <cstdint>

#include "hob/sync.h"
#include "routing/decompressor.h"
#include "status/tStatus2.h"

// The twelve topographies, in the order of their lock entries.
enum tTopographyIndex : uint32_t {
  kTopographyNoTIBLOnyx,
  kTopographyPXIQuartz,
  kTopographyPXIOnyx,
  kTopographyPXIGarnetSinglePFIPort,
  kTopographyPXIGarnetTwoPFIPort,
  kTopographyPXIBeryl,
  kTopographyTIBLQuartz,
  kTopographyTIBLOnyx,
  kTopographyTIBLGarnetSinglePFIPort,
  kTopographyEduLab,
  kTopographyUSBNoTIBLQuartz,
  kTopographyUSBTIBLQuartz,
  kTopographyCount
};

// Class-wide state of one topography class; all zero outside a load.
struct tTopographyLockRecord {
  int32_t status;  // of opening the lock; a negative one leaves the lock alone
  iSync* lock;
  const nVQTOV210::tTopographyInformation* topography;
  void* decompressionState;
  uint64_t referenceCount;  // references taken and not given back
};

// The component set of one topography; default-constructed outside a load.
struct tComponentLockRecord {
  tStatus2 status;  // of opening the lock
  iSync* lock = nullptr;
  nVQTOV210::tComponentConfigurationNode* components = nullptr;
  void* decompressionState = nullptr;
  uint64_t referenceCount = 0;  // boards registered with the topography
};

tTopographyLockRecord& topographyLockRecord(tTopographyIndex index);
tComponentLockRecord& componentLockRecord(tTopographyIndex index);

// The initializer steps: open the lock ({1, 0, 0, 0}) into the record.
void openTopographyLock(tTopographyLockRecord& record);
void openComponentLock(tComponentLockRecord& record);

// The undo steps. Each leaves its record as it was before the load.
void closeTopographyLock(tTopographyLockRecord& record);
void closeComponentLock(tComponentLockRecord& record);
