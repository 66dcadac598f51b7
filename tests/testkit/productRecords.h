// The records of the product list by model name, for tests that build
// from a product the list holds rather than from a made-up record.
#pragma once

#include <cstring>

#include "caps/tCapsList.h"
#include "caps/tProductCapsRecord.h"
#include "hob/deviceTree.h"

namespace nTestSupport {

// Null when the list has no product of that name.
inline const tProductCapsRecord* listRecord(const char* model) {
  for (const tProductCapsRecord* record : tCapsList::records())
    if (std::strcmp(record->modelName, model) == 0) return record;
  return nullptr;
}

// The list's first product on the bus kind, other than the simulated
// device; null when there is none.
inline const tProductCapsRecord* firstRecordOfBus(uint32_t kind) {
  for (const tProductCapsRecord* record : tCapsList::records())
    if (record->busKind() == kind && record->productId != kSimulatedDeviceId) return record;
  return nullptr;
}

// A product whose digital block has the given port-0 width (0: only the
// PFI record of 8 lines, a table of one port) and accessory flag, and,
// when asked, the student device's block.
struct tDigitalProduct {
  tDigitalProduct(uint32_t port0Lines, uint32_t accessory, bool student = false) {
    port0.lineCount = port0Lines;
    pfi.lineCount = 8;
    if (port0Lines == 0) {
      table[0] = &pfi;
      block = {table, accessory, 1};
    } else {
      table[0] = &port0;
      table[1] = &pfi;
      block = {table, accessory, 2};
    }
    record.dioPorts = &block;
    if (student) record.studentBlock = &studentBlock;
  }
  tDigitalProduct(const tDigitalProduct&) = delete;
  tDigitalProduct& operator=(const tDigitalProduct&) = delete;

  tDigitalPortRecord port0{};
  tDigitalPortRecord pfi{};
  const tDigitalPortRecord* table[3] = {};
  tDigitalPorts block{};
  tStudentBlock studentBlock{};
  tProductCapsRecord record{};
};

}  // namespace nTestSupport
