// Which of the module's drivers a USB board gets, the one choice the host's
// verbs share.
#pragma once

#include "../command.h"

namespace nVqtess {

// The image a USB board's product record names for the host to load into
// its FPGA; null when it names none.
const char* usbFPGAImageOf(const tBoard& board);
// The Quartz USB driver for a board on the USB bus whose FPGA the host
// loads (it answers the download, command 57), the USB board driver for
// every other (the simulated device included).
const char* usbDriverClass(const tBoard& board);

}  // namespace nVqtess
