// board-up on a USB board: the remote board device brought up over the
// device simulator, reported and deleted again. The simulator is the
// in-process one (its flash data store over the sample image, its digital
// and timing objects) or, given its address, the simulator program
// (vqtess-usbsim serve --model), reached over its socket; both hold the
// same device (boardUpUsbDevice.h) and the report is the same.
#pragma once

#include <string>

#include "../command.h"
#include "status/tStatus2.h"

namespace nVqtess {

// Prints the device's report; false when no device could be made (or the
// simulator program could not be reached). An empty `simulator` is the
// in-process simulator.
bool bringUpUsbBoard(const tBoard& board, const std::string& simulator, tStatus2& status);

}  // namespace nVqtess
