// DMA-coordination module stand-in: what a data mover is handed to report
// how much it moved.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

namespace nVQYAWQT100 {

// The data mover reports each transfer count through one of the two
// operations; true means the count went out to the device. A false answer
// with a good status means a report is still on its way: the mover adds the
// count to its next one.
class iAdditiveTransferCountStrategy {
 public:
  virtual ~iAdditiveTransferCountStrategy() = default;
  virtual bool reportCount(uint32_t count, tStatus2& status) = 0;
  virtual bool reportSecondaryCount(uint32_t count, tStatus2& status) = 0;
};


}  // namespace nVQYAWQT100
