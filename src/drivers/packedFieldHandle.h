// The key of every route write: a packed field handle names one field of
// one register of a block, by the register's id in the block's register
// table and the field's id in that register (0 the whole register). The
// routing module hands handles over as they stand in its topographies; a
// routable decodes each one here, with the register engine's own packing.
#pragma once

#include <cstdint>

#include "qtm3/engine/registerMap.h"

namespace nVQTESSL100 {

struct tPackedFieldHandle {
  uint32_t registerIndex;  // bits 0..24
  uint32_t fieldId;        // bits 27..31 its bits 0..4, bit 26 its bit 5, bit 25 its bit 6

  static constexpr tPackedFieldHandle decode(uint32_t handle) {
    return {fieldHandleRegister(handle), fieldHandleField(handle)};
  }
  constexpr uint32_t encode() const { return makeFieldHandle(registerIndex, fieldId); }
  friend constexpr bool operator==(const tPackedFieldHandle&, const tPackedFieldHandle&) = default;
};

static_assert(tPackedFieldHandle::decode(0x0800002Eu) == tPackedFieldHandle{46, 1});
static_assert(tPackedFieldHandle::decode(0x2000002Eu) == tPackedFieldHandle{46, 4});
static_assert(tPackedFieldHandle::decode(0x28000061u) == tPackedFieldHandle{97, 5});
static_assert(tPackedFieldHandle::decode(0x06000000u) == tPackedFieldHandle{0, 96});

}  // namespace nVQTESSL100
