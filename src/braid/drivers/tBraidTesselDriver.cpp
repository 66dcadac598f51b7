#include "braid/drivers/tBraidTesselDriver.h"

#include "braid/transport/tBraidStreamManager.h"
#include "braid/transport/tUSBBraidStreamManager.h"
#include "caps/tProductCapsRecord.h"
#include "drivers/tDriverLoadFailureResourcePool.h"
#include "framework/tResourcePool.h"
#include "supervisors/tModuleIdentifiers.h"
#include "support/status.h"

using namespace nVQBXL100;
using namespace nVQTESSP100;

namespace nVQTESSL100 {

tBraidTesselDriver::~tBraidTesselDriver() {
  // Whether or not the driver was stopped: a held record must not outlive
  // the driver in the resource pool, and the base's rule tears down what is
  // built, once.
  forgetHardwareFailure();
  tearDownHardware();
  unregisterPowerSuspend();
  closeTransport();
}

void tBraidTesselDriver::initialize(const tGUID& identifier, uint32_t deviceNodeId, tStatus2& status) {
  tTesselDriver::initialize(identifier, deviceNodeId, status);
  if (failed(status)) return;
  const tProductCapsRecord* product = productRecord();
  if (product == nullptr || product->bus == nullptr || product->busKind() != kBusKindUSB)
    return void(setStatus(status, kErrNotAllowed, kSource, __LINE__));
  iDeviceTree* tree = iDeviceTree::getDeviceTree();
  if (tree == nullptr) return;
  _powerSuspend = {};
  _powerSuspend.nodeValue = deviceNode() != nullptr ? deviceNodeId : 0xFFFFFFFF;
  _powerSuspend.observer = this;
  int32_t code = 0;
  tree->registerPowerSuspend(_powerSuspend, code);
  if (code != 0) return void(setStatus(status, code, kSource, __LINE__));
  _powerSuspendTree = tree;
  createTransport(status);
}

void tBraidTesselDriver::createTransport(tStatus2& status) {
  if (failed(status)) return;
  closeTransport();
  const tTesselDeviceContext& context = deviceContext();
  const bool made = context.simulated != 0
                        ? holdNew(_streamManager, new tBraidStreamManager(context, status), status, kSource, __LINE__)
                        : holdNew(_streamManager, new tUSBBraidStreamManager(context, productRecord(), status),
                                  status, kSource, __LINE__);
  if (made) {
    _transferIds = tBTIDPoolFactory::create(status);
    if (_transferIds != nullptr)
      _transferIds->initialize(kTransferIds, sizeof kTransferIds, kNoFreeTransferId, status);
  }
  if (!failed(status)) {
    holdNew(_endpointInfo,
            new tUSB_DMAEndpointInfo(_streamManager->messageDispatcher(), _transferIds, productRecord(),
                                     deviceNode(), status),
            status, kSource, __LINE__);
  }
  // A board is linked whole or not at all.
  if (failed(status)) closeTransport();
}

void tBraidTesselDriver::closeTransport() {
  // The records hold a reserver on the pool, and the pool's ids travel on
  // the manager's dispatcher.
  _endpointInfo.reset();
  if (_transferIds != nullptr) tBTIDPoolFactory::destroy(_transferIds);
  _transferIds = nullptr;
  _streamManager.reset();
}

tBraidBoardLink tBraidTesselDriver::link() const {
  tBraidBoardLink link;
  if (_streamManager) {
    link.dispatcher = _streamManager->messageDispatcher();
    link.events = _streamManager->eventDispatcher();
  }
  link.pool = _transferIds;
  link.endpoints = _endpointInfo.get();
  return link;
}

// --- The held hardware failure ------------------------------------------------

void tBraidTesselDriver::holdHardwareFailure(int32_t code, tStatus2& status) {
  if (failed(status)) return;
  // A recreate after a stop holds again: the record of the last attempt
  // goes, so the pool never keeps two.
  forgetHardwareFailure();
  auto* pool = new tDriverLoadFailureResourcePool(code);
  if (pool == nullptr) return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));
  _hardwareFailurePool = pool;
  if (resourcePool() != nullptr) resourcePool()->addResource(tYEO_GUIDIdentifier(identifier()), pool, status);
}

void tBraidTesselDriver::dropHardwareFailure(tStatus2& status) {
  if (identifier().isNull()) return void(setStatus(status, kErrNullDeviceGUID, kSource, __LINE__));
  forgetHardwareFailure();
}

void tBraidTesselDriver::forgetHardwareFailure() {
  if (_hardwareFailurePool == nullptr) return;
  if (resourcePool() != nullptr) {
    tStatus2 dropped;  // a record the pool no longer holds is gone all the same
    resourcePool()->removeResource(tYEO_GUIDIdentifier(identifier()), dropped);
  }
  delete _hardwareFailurePool;
  _hardwareFailurePool = nullptr;
}

// --- Power suspend ------------------------------------------------------------

bool tBraidTesselDriver::confirmPowerSuspend(uint32_t, uint32_t, const int32_t* code) {
  if (code != nullptr && *code != 0) {
    tStatus2 recorded;  // the platform reports it; the answer does not depend on it
    setStatus(recorded, *code, kSource, __LINE__);
  }
  return reservationCount().get() == 0;
}

void tBraidTesselDriver::unregisterPowerSuspend() {
  // Only with the tree it was registered with, while that tree is the
  // platform's.
  if (_powerSuspendTree != nullptr && _powerSuspendTree == iDeviceTree::getDeviceTree())
    _powerSuspendTree->unregisterPowerSuspend(_powerSuspend);
  _powerSuspendTree = nullptr;
}

// --- The board's hardware -----------------------------------------------------
//
// What the board needs beyond its link is tBraidBoardHardware's; it
// borrows the link and reports the failures a load must not fail through
// holdHardwareFailure.

void tBraidTesselDriver::createHardware(tStatus2& status) {
  _hardware.create(link(), status);
}

void tBraidTesselDriver::populateResources(tStatus2& status) { _hardware.populate(status); }

void tBraidTesselDriver::releaseResources(tStatus2* status) { _hardware.release(status); }

void tBraidTesselDriver::shutdownDevice(tStatus2* status) { _hardware.shutdown(status); }

void tBraidTesselDriver::setupRouting(tStatus2& status) { _hardware.setupRouting(status); }

}  // namespace nVQTESSL100
