// The module's leaf pool of one primitive: what a board driver parks in the
// framework's resource pool for a supervisor to reserve. Each instantiation
// (one per primitive type, and per tKind where one primitive type is parked
// under several kinds) answers casts by a class token of its own, which is
// how a reserver tells a pool of the type it expects from any other. The
// pool never owns its primitive.
#pragma once

#include "framework/reservation.h"
#include "objects/tObject.h"
#include "supervisors/leafPoolAccounting.h"

namespace nVQTESSL100 {

struct tAnyPoolKind;

template <class tPrimitive, class tStrategy = tExclusiveReservationStrategy, class tKind = tAnyPoolKind>
class tPrimitiveLeafPool : public tAccountedLeafPool {
 public:
  using tResource = tPrimitive;

  explicit tPrimitiveLeafPool(tPrimitive* resource = nullptr) : _resource(resource) {}
  tPrimitiveLeafPool(const tPrimitiveLeafPool&) = delete;
  tPrimitiveLeafPool& operator=(const tPrimitiveLeafPool&) = delete;

  tPrimitive* getResource() const { return _resource; }
  void setResource(tPrimitive* resource) { _resource = resource; }
  bool isEmpty() const override { return _resource == nullptr; }
  const tStrategy& getStrategy() const { return _strategy; }

  VQ_OBJECT_CASTS(tPrimitiveLeafPool, tAccountedLeafPool)

 protected:
  iReservationStrategy& strategy() override { return _strategy; }
  uint32_t heldNow() const override { return heldMark(_strategy); }

 private:
  tStrategy _strategy;
  tPrimitive* _resource;
};

}  // namespace nVQTESSL100
