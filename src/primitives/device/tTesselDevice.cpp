#include "primitives/device/tTesselDevice.h"

#include "caps/tCapsList.h"
// The slots' classes: the device's destructor deletes what a slot holds.
#include "primitives/device/tAnalogTriggerSourceAdaptor.h"
#include "primitives/device/tBaseAnalogTriggerPrimitive.h"
#include "primitives/ao/iMultiAO_DACPrimitive.h"
#include "primitives/qtm3/cdio/tQTM3CDIOSubsystem.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "primitives/qtm3/dio/tQTM3DIOSubsystem.h"
#include "support/status.h"

tTesselDevice::tTesselDevice(uint32_t nodeId, const tGUID& deviceGuid, tTesselDeviceContext* context,
                             tStatus2& status)
    : _guid(deviceGuid), _context(context) {
  if (failed(status)) return;
  if (context == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  iDeviceTree* tree = iDeviceTree::getDeviceTree();
  if (tree == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  _node = tree->findNode(nodeId);
  if (_node == nullptr) {
    // Without its node the device cannot tell what board it is.
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _product = tCapsList::findForDevice(nodeId, tStatusRef::of(status));
}

tTesselDevice::~tTesselDevice() = default;

void tTesselDevice::initialize(tStatus2& status) {
  // A construction that failed left the record null: nothing may read it.
  if (failed(status)) return;
  if (_product == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (!isSupportedBusKind(_product->busKind())) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  initializeHardware(status);
}
