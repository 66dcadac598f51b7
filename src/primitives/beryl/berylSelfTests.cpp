/*
 * Walks bits through one board register; the post-load flag is tested before the bus, so a null
 * bus is no error when it is set.
 */
#include "primitives/beryl/berylSelfTests.h"

#include "primitives/beryl/tLintelBerylQTM3Bus.h"

namespace nBoardSelfTests {

void selfTestBoardScratchRegister(tLintelBerylQTM3Bus* bus, uint32_t postLoadFlag, tStatus2& status) {
  if (failed(status) || postLoadFlag != 0) return;
  if (bus == nullptr || bus->boardMap() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  walkOnesThenZeros(bus->boardMap()->vqCommonRegMap.reg0C, status);
}

}  // namespace nBoardSelfTests
