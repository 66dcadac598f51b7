// The board-device rig shared by vqtess board-up and selftest and by the
// bring-up benchmark: one bridge board of the board list over the bridge
// model (board logic on port 1, the family's store with the sample image on
// port 0, the readiness handshake of the families that have one, a Garnet
// board's own endpoint), its node and driver context, and its family's
// device brought up the way the family's driver does it.
#pragma once

#include <memory>
#include <string>

#include "boardList.h"
#include "hob/platformDevice.h"
#include "primitives/device/tLintelBridgeDevice.h"

namespace nSim {
class tLintelBridgeModel;
class tBoardLogicModel;
}

namespace nVqtess {

struct tBoardRig;

// Null (and `why` set) for a board that is no bridge board of the five
// families. `notReady` makes the ready wait run out.
void destroyBoardRig(tBoardRig* rig);
struct tBoardRigDeleter {
  void operator()(tBoardRig* rig) const { destroyBoardRig(rig); }
};
using tBoardRigPtr = std::unique_ptr<tBoardRig, tBoardRigDeleter>;
tBoardRigPtr makeBoardRig(const tBoard& board, bool notReady, std::string& why);

// The device, after its bring-up into `status`; the post-load flag the
// Garnet and Beryl devices wrote.
tLintelBridgeDevice* rigDevice(tBoardRig& rig);
uint32_t rigPostLoadFlag(const tBoardRig& rig);
const char* rigFamily(const tBoardRig& rig);
void bringUp(tBoardRig& rig, tStatus2& status);
// Deletes the device (the rig stays, and can bring it up again).
void tearDown(tBoardRig& rig);
// What a board driver is handed instead of the device: the board's node in
// the rig's device tree and its platform device (the bridge model).
uint32_t rigNode(const tBoardRig& rig);
iPlatformDevice* rigPlatformDevice(tBoardRig& rig);
// The bridge model under the board, whose window logs every access.
nSim::tLintelBridgeModel& rigModel(tBoardRig& rig);
// The board logic behind configuration port 1 (Quartz, Jasper), which logs
// every transfer.
nSim::tBoardLogicModel& rigLogic(tBoardRig& rig);

}  // namespace nVqtess
