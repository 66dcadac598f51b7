/*
 * Turns open, activate, deactivate and close into remote calls on the device's endpoint manager
 * object, addressed by the record's endpoint id and made with the one reserver attached at
 * construction. The streaming strategy is kept in step with them: its transfers are prepared
 * before the device opens and ended after it closes. _open records whether a close is still owed,
 * which the destructor then makes good.
 */
#include "braid/transport/tBraidEndpointManager.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "support/status.h"
#include "usb/usbDevice.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

tBraidEndpointManager::tBraidEndpointManager(iMessageDispatcher* dispatcher, iBTIDPool* pool,
                                             const tProductCapsRecord* product, iDevice* node,
                                             const tUSBEndpointRecord& record, tStatus2& status)
    : _dispatcher(dispatcher), _product(product), _node(node), _record(record) {
  endpointNumber = record.endpointId;
  if (failed(status)) return;
  holdNew(_strategy, new tBraidStreamingStrategy(dispatcher, static_cast<uint8_t>(record.endpointId)), status,
          kSource, __LINE__);
  _reserver = makeAttachedReserver(pool, kSource, status);
}

tBraidEndpointManager::~tBraidEndpointManager() {
  // The close needs both the strategy and the reserver, so it has to run before either is given
  // up.
  if (_open) {
    tStatus2 dropped;  // a destructor has no one to tell
    close(dropped);
  }
  _strategy.reset();
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tBraidEndpointManager::selectSetting(uint32_t setting, tStatus2& status) {
  if (failed(status)) return;
  // These cases succeed without looking for a USB device. A record built from the product's
  // defaults has interface 0 and so ends here.
  if (_product == nullptr || _product->busKind() != kBusKindUSB || _record.interfaceNumber == 0) return;
  iDeviceTree* tree = iDeviceTree::getDeviceTree();
  nVQYOQZ100::iUSBDevice* device =
      tree == nullptr || _node == nullptr ? nullptr : nVQYOQZ100::getUSBDevice(*tree, _node->getId());
  if (device == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  device->setActiveInterfaceSetting(static_cast<uint8_t>(_record.interfaceNumber), static_cast<uint8_t>(setting),
                                    status);
}

void tBraidEndpointManager::open(tStatus2& status) {
  if (failed(status)) return;
  if (!_strategy) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  _strategy->setUp(status);
  if (failed(status)) return;
  // Set before the remote open, so that an open failing halfway is still closed later. A failed
  // setUp returns earlier, having ended its own transfers.
  _open = true;
  // Mode 0 takes modeZeroSetting; mode 1 or any other takes nonZeroModeSetting.
  selectSetting(_openMode != 0 ? _record.nonZeroModeSetting : _record.modeZeroSetting, status);
  tEndpointManagerCall::open(_reserver, static_cast<uint16_t>(_record.endpointId), _dispatcher,
                             static_cast<uint8_t>(_openMode), static_cast<uint8_t>(_openSize), status);
}

void tBraidEndpointManager::activate(tStatus2& status) {
  // Armed before the device starts, so that a count reported right after the start already finds
  // the flag set.
  if (_strategy) _strategy->setFirstReport(true);
  if (failed(status)) return;
  tEndpointManagerCall::start(_reserver, static_cast<uint16_t>(_record.endpointId), _dispatcher, status);
}

void tBraidEndpointManager::deactivate(tStatus2& status) {
  if (failed(status)) return;
  tEndpointManagerCall::stop(_reserver, static_cast<uint16_t>(_record.endpointId), _dispatcher, status);
  if (_strategy) _strategy->setFirstReport(false);
}

void tBraidEndpointManager::close(tStatus2& status) {
  tScratchStatus step(status);
  tStatus2& s = step.status();
  tEndpointManagerCall::close(_reserver, static_cast<uint16_t>(_record.endpointId), _dispatcher, s);
  // Cleared before the later steps use the same status, so this answer does not reach the caller
  // as a failure.
  if (s.getCode() == kErrBraidEndpointUnsupported) s.clear();
  {
    // selectSetting returns at once on a failed status. With its own, the interface goes back to
    // setting 0 even when the remote close failed.
    tScratchStatus back(s);
    selectSetting(0, back.status());
  }
  if (_strategy) _strategy->endTransfers(s);
  _open = false;
}

}  // namespace nVQTESSP100
