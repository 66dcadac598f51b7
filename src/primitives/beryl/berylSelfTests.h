// The Beryl self-test: the board's own scratch register (the common block's
// 0x0C), walked like the board-services register.
#pragma once

#include <cstdint>

#include "primitives/device/boardSelfTests.h"

class tLintelBerylQTM3Bus;

namespace nBoardSelfTests {

// Beryl: the composite board map's common-block 0x0C, walked like the
// register test. Skipped when the post-load flag is set (the board's own
// registers are not mapped then); kErrMissingObject without the bus or its map.
void selfTestBoardScratchRegister(tLintelBerylQTM3Bus* bus, uint32_t postLoadFlag, tStatus2& status);

}  // namespace nBoardSelfTests
