// The product capability list: every board the module runs, found by the
// product id its device-tree node reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "caps/tProductCapsRecord.h"
#include "support/tStatusRecord.h"

class tCapsList {
 public:
  static constexpr size_t kRecordCount = 80;

  // Null and kErrUnknownProduct when no record has the id.
  static const tProductCapsRecord* findByProductId(uint32_t productId, const tStatusRef& status);
  // The record of the board behind a device-tree node. Null without a status
  // when the platform has no device tree or no such node; a failed property
  // read reaches the status.
  static const tProductCapsRecord* findForDevice(uint32_t nodeId, const tStatusRef& status);

  // The product id a node reports: property 2, or (property 19 << 16) |
  // 0xC4C4 when property 2 is 0xC4C4.
  static uint32_t productIdOf(const iDevice& node, int32_t& status);

  // Every record, in list order (listings, the host program).
  static std::span<const tProductCapsRecord* const> records();
};

// What the list's records share, for listings.
const char* busKindName(uint32_t kind);  // "USB", "PCIe", "PXIe", "?"
