// A bridge board's driver loaded for a verb: see loadedDriver.h.
#include "loadedDriver.h"

#include <cstdio>

#include "../host.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "drivers/tDriverLoadFailureResourcePool.h"
#include "framework/parameterBlock.h"
#include "objects/tClass.h"
#include "status/tStatus2.h"
#include "support/status.h"

namespace nVqtess {
namespace {

// Brings up a bridge board's driver for the length of one callback, and holds the smaller load
// steps that other verbs can call themselves. runOnLoadedDriver loads the module, makes the rig
// and installs the pools; runLoaded then creates the driver by class name, initialises it, sends
// command 8, runs the body and deletes the driver. The split keeps host, rig and pools in the
// outer frame, so they outlive the driver that uses them. Errors travel in a status until they
// become an outcome.
constexpr tGUID kBoardGuid{{0x10, 0x20, 0x30, 0x40}};
// The load's in block: one word, 1.
constexpr uint8_t kLoadIn[] = {1, 0, 0, 0};
// Size of the reply block given to command 8; its contents are not read here.
constexpr uint32_t kLoadOutBytes = 64;

}  // namespace

tDriverByName::tDriverByName(const char* className, const char* source, tStatus2& status) {
  int32_t code = 0;
  _record = tClass::forName(className, code);
  tObject* object = _record != nullptr ? _record->newInstance(code) : nullptr;
  // The cast gives null for a missing object as well as for one of another class; the code below
  // tells the two apart.
  _driver = objectCast<nVQTESSL100::tTesselDriver>(object);
  if (_driver != nullptr) return;
  // A negative broker code wins; otherwise an object was made but is no driver. This is recorded
  // before the delete below, which writes to the same `code`.
  setStatus(status, code < 0 ? code : kErrWrongClass, source, __LINE__);
  if (object != nullptr) _record->deleteInstance(object, code);
}

void tDriverByName::release() {
  if (_driver == nullptr) return;
  int32_t dropped = 0;
  _record->deleteInstance(_driver, dropped);
  // Clearing the pointer makes a second call do nothing, which the destructor relies on after an
  // explicit release.
  _driver = nullptr;
}

namespace {

// Command 8, after an initialize that went well.
void sendLoad(nVQTESSL100::tTesselDriver& driver, const char* source, tStatus2& status) {
  if (status.isFatal()) return;
  tControlParameterBlock in, out;
  if (!in.assign(kLoadIn, sizeof kLoadIn) || !out.resize(kLoadOutBytes)) {
    setStatus(status, kErrOutOfMemory, source, __LINE__);
    return;
  }
  driver.control(8, &in, &out, status);
}

}  // namespace

void loadBridgeDriver(nVQTESSL100::tBridgeBoardDriver& driver, tBoardRig& rig, const tGUID& guid, const char* source,
                      tStatus2& status) {
  driver.initialize(guid, rigNode(rig), status);
  // Set between initialize and command 8, whatever status initialize left; sendLoad is the step
  // that stops on a fatal one.
  driver.setPlatformDevice(rigPlatformDevice(rig));
  sendLoad(driver, source, status);
}

int32_t driverHeldFailure(const nVQTESSL100::tTesselDriver& driver) {
  const nVQTESSL100::tDriverLoadFailureResourcePool* held = nullptr;
  if (const auto* bridge = objectCast<nVQTESSL100::tBridgeBoardDriver>(&driver); bridge != nullptr)
    held = bridge->loadFailurePool();
  if (const auto* usb = objectCast<nVQTESSL100::tBraidTesselDriver>(&driver); usb != nullptr)
    held = usb->hardwareFailurePool();
  // 0 covers both a driver of neither class and one whose pool pointer is null.
  return held != nullptr ? held->code() : 0;
}

void loadUsbDriver(nVQTESSL100::tTesselDriver& driver, uint32_t node, const tGUID& guid, const char* source,
                   tStatus2& status) {
  driver.initialize(guid, node, status);
  sendLoad(driver, source, status);
}

namespace {

tOutcome runLoaded(tContext& context, tBoardRig& rig, const char* className, const char* source,
                   const std::function<tOutcome(tLoadedBoard&)>& body, tResourcePool& pool,
                   tPoolOfRoutingPools& routing) {
  const tBoard& board = *context.board;
  tStatus2 made;
  tDriverByName byName(className, source, made);
  nVQTESSL100::tBridgeBoardDriver* driver = byName.get();
  if (driver == nullptr) return tOutcome::failed(made, std::string("creating ") + className);
  tStatus2 status;
  loadBridgeDriver(*driver, rig, kBoardGuid, source, status);
  tOutcome outcome = tOutcome::done();
  // Only a fatal status keeps the body from running; either way control reaches the release below.
  if (status.isFatal()) {
    outcome = tOutcome::failed(status, "loading the driver of board " + board.name);
  } else {
    std::printf("%s, driver %s loaded\n", boardTitle(board).c_str(), className);
    tLoadedBoard loaded{board, rig, *driver, pool, routing};
    outcome = body(loaded);
  }
  // Released by hand, not left to the destructor, so that the entry count printed next is the
  // pool's state after the driver is gone.
  byName.release();
  std::printf("unloaded; the pool holds %u entries\n", pool.entryCount());
  return outcome;
}

}  // namespace

tOutcome runOnLoadedDriver(tContext& context, const char* verb, const char* source,
                           const std::function<tOutcome(tLoadedBoard&)>& body) {
  const tBoard& board = *context.board;
  tModuleHost host(context.boards.boards());
  if (!NT_SUCCESS(host.load())) return tOutcome::notYet(source, __LINE__, "the module did not load");
  std::string why;
  tBoardRigPtr rig = makeBoardRig(board, false, why);
  if (!rig) return refuseBoard(board, verb, "the drivers run bridge boards", source, __LINE__);
  const char* className = bridgeDriverClass(rigFamily(*rig));
  if (className == nullptr) {
    return tOutcome::notYet(source, __LINE__, std::string("no driver of the ") + rigFamily(*rig) + " family yet");
  }
  // Declared last, so the pools are installed before the driver is created and taken out before
  // the rig and the host are destroyed.
  tFrameworkPools pools;
  return runLoaded(context, *rig, className, source, body, pools.pool, pools.routing);
}

}  // namespace nVqtess
