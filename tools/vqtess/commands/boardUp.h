// vqtess board-up: the device of every bridge board in the board list,
// brought up over the bridge model through the board rig (boardRig.h),
// reported and deleted again.
#pragma once

#include "../command.h"
#include "boardRig.h"
