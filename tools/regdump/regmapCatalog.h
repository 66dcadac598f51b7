// The register maps a printer can build by block name. The generator writes
// one table per folder of descriptions (generated/regmaps/qtm3/regmapCatalog.cpp,
// generated/regmaps/boardmaps/regmapCatalog.cpp) from the descriptions that name a
// block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qtm3/engine/registerMap.h"

namespace nRegDump {

struct tCatalogEntry {
  const char* block;      // "ai", "intimer", ...
  const char* className;  // "tAI", "tInTimer", ...
  uint32_t windowSize;
  // Builds and initialises the map over the bus (or, for a map behind a
  // configuration port, the holder).
  tRegisterMap* (*make)(iRegisterBus* bus, iRegisterBusHolder* holder, tStatus2* status);
};

extern const tCatalogEntry kCatalog[];  // the QTM3 and bridge blocks
extern const size_t kCatalogSize;
extern const tCatalogEntry kBoardCatalog[];  // the boards' own blocks
extern const size_t kBoardCatalogSize;

// Entry `index` of both tables, the QTM3 one first; null beyond them.
inline const tCatalogEntry* catalogEntry(size_t index) {
  if (index < kCatalogSize) return &kCatalog[index];
  index -= kCatalogSize;
  return index < kBoardCatalogSize ? &kBoardCatalog[index] : nullptr;
}
inline size_t catalogSize() { return kCatalogSize + kBoardCatalogSize; }

}  // namespace nRegDump
