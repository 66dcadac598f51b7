// board-up on a USB board: the remote board device brought up over the
// in-process device simulator (its flash data store over the sample image,
// its digital and timing objects), reported and deleted again.
#pragma once

#include "../command.h"
#include "status/tStatus2.h"

namespace nVqtess {

// Prints the device's report; false when no device could be made.
bool bringUpUsbBoard(const tBoard& board, tStatus2& status);

}  // namespace nVqtess
