// A firmware routing map: what a remote routable sends in place of a packed
// field handle. The device firmware knows a route write by a 32-bit route id
// of its own, one per register field a route may reach; a map is the fixed
// set of those fields of one block, an exact match over handles. It is not
// total over the block's registers: a handle outside the set (a whole
// register, a field the firmware does not route) has no id.
//
// The four maps' rows are data (firmwareRoutingMaps.yaml beside this file),
// made into routemaps/firmwareRoutingMaps.h at build time, sorted by handle.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/status.h"
#include "support/statusCodes.h"

namespace nVQTESSL100 {

struct tFirmwareRoute {
  uint32_t handle;
  uint32_t routeId;
};

struct tFirmwareRoutingMap {
  static constexpr const char* kSource = "tFirmwareRoutingMap";

  const char* name;
  const tFirmwareRoute* rows;  // strictly ascending by handle
  uint32_t count;

  // The row of the handle, or null.
  constexpr const tFirmwareRoute* find(uint32_t handle) const {
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high) {
      const uint32_t middle = low + (high - low) / 2;
      if (rows[middle].handle < handle) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low < count && rows[low].handle == handle ? &rows[low] : nullptr;
  }
  constexpr bool sortedByHandle() const {
    for (uint32_t i = 1; i < count; ++i)
      if (rows[i - 1].handle >= rows[i].handle) return false;
    return true;
  }

  // The route id of the handle; a handle outside the map gives
  // kErrNoFirmwareRoute (into a status that holds no error) and 0.
  uint32_t routeOf(uint32_t handle, tStatus2& status) const {
    if (const tFirmwareRoute* row = find(handle)) return row->routeId;
    setStatus(status, kErrNoFirmwareRoute, kSource, __LINE__);
    return 0;
  }
};

}  // namespace nVQTESSL100
