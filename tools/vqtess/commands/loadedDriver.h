// A bridge board's driver loaded as the driver stack loads it, for the verbs
// that work on a loaded board: the module loaded, a resource pool and a
// routing pool running, the family's driver created by its registered class
// name over the board's bridge model and loaded (driver command 8). The
// verb's body runs on the loaded driver; the driver is unloaded after it,
// whatever the body did.
#pragma once

#include <functional>
#include <string>

#include "../command.h"
#include "boardRig.h"
#include "drivers/tBridgeBoardDriver.h"
#include "framework/runtime.h"
#include "framework/tResourcePool.h"
#include "objects/tClass.h"
#include "routing/terminalPool.h"

namespace nVqtess {

// The driver class of a bridge family, or null for a family without one.
const char* bridgeDriverClass(const std::string& family);

// Initialises the driver for the board under `guid` over the rig's node and
// bridge model and loads it (command 8).
void loadBridgeDriver(nVQTESSL100::tBridgeBoardDriver& driver, tBoardRig& rig, const tGUID& guid, const char* source,
                      tStatus2& status);
// The same for a USB board's driver over the board's device-tree node,
// whose device object the host attached (tUsbDriverBoard).
void loadUsbDriver(nVQTESSL100::tTesselDriver& driver, uint32_t node, const tGUID& guid, const char* source,
                   tStatus2& status);

// A driver made by its registered class name and deleted through its class
// (at `release` or at the end): null with the broker's code, or
// kErrWrongClass for a class that is no driver of the module. `get` is the
// bridge-board driver (null for any other driver), `driver` any.
class tDriverByName {
 public:
  tDriverByName(const char* className, const char* source, tStatus2& status);
  ~tDriverByName() { release(); }
  tDriverByName(const tDriverByName&) = delete;
  tDriverByName& operator=(const tDriverByName&) = delete;
  nVQTESSL100::tBridgeBoardDriver* get() const { return objectCast<nVQTESSL100::tBridgeBoardDriver>(_driver); }
  nVQTESSL100::tTesselDriver* driver() const { return _driver; }
  void release();

 private:
  nVQJEX100::tClass* _record = nullptr;
  nVQTESSL100::tTesselDriver* _driver = nullptr;
};

// The failure the board's driver holds: a bridge board's load failure, a
// USB board's held hardware failure (0: none).
int32_t driverHeldFailure(const nVQTESSL100::tTesselDriver& driver);

// The framework's resource pool and the routing pool a driver parks its
// board in, the platform's while this lives.
struct tFrameworkPools {
  tFrameworkPools() {
    nPlatformHarness::setFrameworkResourcePool(&pool);
    nPlatformHarness::setRoutingPool(&routing);
  }
  ~tFrameworkPools() {
    nPlatformHarness::setRoutingPool(nullptr);
    nPlatformHarness::setFrameworkResourcePool(nullptr);
  }
  tFrameworkPools(const tFrameworkPools&) = delete;
  tFrameworkPools& operator=(const tFrameworkPools&) = delete;
  tResourcePool pool;
  tPoolOfRoutingPools routing;
};

struct tLoadedBoard {
  const tBoard& board;
  tBoardRig& rig;
  nVQTESSL100::tBridgeBoardDriver& driver;
  tResourcePool& pool;
  tPoolOfRoutingPools& routing;
};

// A board that is no bridge board is refused; a family without a driver is
// not yet; a driver that does not load ends the verb with its status.
tOutcome runOnLoadedDriver(tContext& context, const char* verb, const char* source,
                           const std::function<tOutcome(tLoadedBoard&)>& body);

}  // namespace nVqtess
