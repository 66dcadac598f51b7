/*
 * Runs the register walk on the bus's board services, at most 64 values.
 */
#include "primitives/device/boardSelfTests.h"

#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "regmaps/qtm3/tBrdServices.h"

namespace nBoardSelfTests {

void selfTestRegisters(tLintelQTM3Bus* bus, tStatus2& status) {
  if (failed(status)) return;
  if (bus == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tBrdServices* services = bus->getBrdServices(status);
  if (failed(status)) return;
  // The walk takes a reference into the map, so a null one must stop here.
  if (services == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  walkOnesThenZeros(services->reg04, status);
}

}  // namespace nBoardSelfTests
