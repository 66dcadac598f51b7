// Driver-framework stand-in: the board driver interface. The framework
// creates one driver per board by class name, initializes it once with the
// board's identifier and device-tree node, then sends it command codes.
#pragma once

#include <cstdint>

#include "framework/parameterBlock.h"
#include "objects/tGUID.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQWEG100 {

class iDriver : public virtual tObject {
 public:
  virtual void initialize(const tGUID& identifier, uint32_t deviceNodeID, tStatus2& status) = 0;
  // Either block may be null.
  virtual void control(uint32_t command, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) = 0;

  VQ_OBJECT_CASTS(iDriver, tObject)
};

}  // namespace nVQWEG100

using nVQWEG100::iDriver;
