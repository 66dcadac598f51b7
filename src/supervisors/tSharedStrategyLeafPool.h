// A leaf pool whose reservation strategy is not its own: several pools (one
// per channel of a device) hold one strategy by reference, so one state
// spans every reservation made through any of them. The strategy outlives
// the pools; like tPrimitiveLeafPool, each instantiation answers casts by a
// class token of its own and never owns its primitive.
#pragma once

#include "framework/reservation.h"
#include "objects/tObject.h"
#include "supervisors/leafPoolAccounting.h"

namespace nVQTESSL100 {

template <class tPrimitive, class tStrategy, class tKind>
class tSharedStrategyLeafPool : public tAccountedLeafPool {
 public:
  using tResource = tPrimitive;

  tSharedStrategyLeafPool(tStrategy& strategy, tPrimitive* resource) : _strategy(strategy), _resource(resource) {}
  tSharedStrategyLeafPool(const tSharedStrategyLeafPool&) = delete;
  tSharedStrategyLeafPool& operator=(const tSharedStrategyLeafPool&) = delete;

  tPrimitive* getResource() const { return _resource; }
  bool isEmpty() const override { return _resource == nullptr; }
  const tStrategy& getStrategy() const { return _strategy; }

  VQ_OBJECT_CASTS(tSharedStrategyLeafPool, tAccountedLeafPool)

 protected:
  iReservationStrategy& strategy() override { return _strategy; }
  uint32_t heldNow() const override { return heldMark(_strategy); }

 private:
  tStrategy& _strategy;
  tPrimitive* _resource;
};

}  // namespace nVQTESSL100
