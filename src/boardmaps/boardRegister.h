// The register interface of every board map outside the QTM3. The board maps
// run on the one register engine (qtm3/registerMap.h): a board register is a
// map register, and every register answers getGroup (null outside a register
// array), so the array form of the interface is the same class. The three
// bus forms are the engine's attachments: windowed (a block at a base offset
// its host gives it), absolute (offsets are bus offsets) and bus holder (the
// configuration-port register window of the Quartz and Jasper boards).
#pragma once

#include "qtm3/engine/registerMap.h"

using tBoardRegister = tMapRegister;
using tBoardArrayRegister = tMapRegister;
using tBoardRegisterGroup = tRegisterGroup;
