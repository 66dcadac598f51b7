// The register maps a printer can build by block name. The generator writes
// the table (generated/qtm3/regmapCatalog.cpp) from the map descriptions
// that name a block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qtm3/registerMap.h"

namespace nRegDump {

struct tCatalogEntry {
  const char* block;      // "ai", "intimer", ...
  const char* className;  // "tAI", "tInTimer", ...
  uint32_t windowSize;
  // Builds and initialises the map over the bus (or, for a map behind a
  // configuration port, the holder).
  tRegisterMap* (*make)(iRegisterBus* bus, iRegisterBusHolder* holder, tStatus2* status);
};

extern const tCatalogEntry kCatalog[];
extern const size_t kCatalogSize;

}  // namespace nRegDump
