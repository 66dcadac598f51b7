// What the register-backed routables of a bridge board share: a route write
// is a field write of one register of the routable's block, by packed field
// handle, through the block's register map (soft copy set, register written
// when that changed it). The map belongs to the board's bus; the routable
// only refers to it.
//
// Every operation does nothing when the status already holds an error. A
// register index beyond the routable's register table, or one without a
// register object, gives kErrIndexOutOfRange; a field the register lacks or a
// value too wide for it, what the register's writeField reports. A list
// stops at the first pair after which the status holds an error: the pairs
// before it stay written.
#pragma once

#include <cstdint>

#include "drivers/packedFieldHandle.h"
#include "qtm3/engine/registerMap.h"
#include "routing/routableResource.h"
#include "support/moduleNew.h"
#include "support/status.h"

namespace nVQTESSL100 {

template <class tMap, uint32_t kTableSize>
class tRegisterMapRoutable : public iRoutableResource, public tModuleObject {
  static_assert(kTableSize <= tMap::kRegisterCount, "a routable reaches only registers its map has");

 public:
  // Where the shared steps report from, whichever routable ran them.
  static constexpr const char* kMapRoutableSource = "tRegisterMapRoutable";
  static constexpr uint32_t kRegisterTableSize = kTableSize;

  void writeField(uint32_t handle, uint32_t value, tStatus2& status) override {
    if (failed(status)) return;
    writeRegisterField(handle, value, status);
  }
  void writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end, tStatus2& status) override {
    if (begin == nullptr || end == nullptr) return;
    for (const tRoutingFieldPair* pair = begin; pair < end && !failed(status); ++pair)
      writeField(pair->handle, pair->value, status);
  }
  // One read of the block bus's read-back register, which pushes the posted
  // writes out; on a status that holds an error, its code and no access.
  uint32_t readBack(tStatus2& status) override {
    if (failed(status)) return static_cast<uint32_t>(status.getCode());
    if (_map == nullptr) {
      setStatus(status, kErrMissingObject, kMapRoutableSource, __LINE__);
      return static_cast<uint32_t>(status.getCode());
    }
    return _map->readBack(&status);
  }

  tMap* map() const { return _map; }

 protected:
  explicit tRegisterMapRoutable(tMap* map) : _map(map) {}

  // The register write itself, for a status that holds no error.
  void writeRegisterField(uint32_t handle, uint32_t value, tStatus2& status) {
    if (_map == nullptr) {
      setStatus(status, kErrMissingObject, kMapRoutableSource, __LINE__);
      return;
    }
    const tPackedFieldHandle field = tPackedFieldHandle::decode(handle);
    tMapRegister* target = field.registerIndex < kTableSize ? _map->registerById(field.registerIndex) : nullptr;
    if (target == nullptr) {
      setStatus(status, kErrIndexOutOfRange, kMapRoutableSource, __LINE__);
      return;
    }
    target->writeField(field.fieldId, value, &status, false);
  }

 private:
  tMap* _map;
};

}  // namespace nVQTESSL100
