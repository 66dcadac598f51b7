// A configuration port's register window as the board maps behind it see
// it: the register bus the test hands it (or none yet) and whether the
// device is simulated (then the maps skip their accesses).
#pragma once

#include "qtm3/engine/registerMap.h"

namespace nTestFakes {

class tRegisterBusHolderStandIn final : public iRegisterBusHolder {
 public:
  iRegisterBus* bus = nullptr;
  bool simulated = false;
  iRegisterBus* holderBus() override { return bus; }
  bool holderIsSimulated() override { return simulated; }
};

}  // namespace nTestFakes
