#include "braid/drivers/tBraidQuartzDriver.h"

#include "braid/client/bulkFPGADownload.h"
#include "hob/deviceTree.h"
#include "support/status.h"
#include "usb/usbDevice.h"

namespace nVQTESSL100 {

void tBraidQuartzDriver::initialize(const tGUID& identifier, uint32_t deviceNodeId, tStatus2& status) {
  tBraidTesselDriver::initialize(identifier, deviceNodeId, status);
  if (failed(status)) return;
  _downloadSetting = findFPGADownloadSetting(link().endpoints, status);
}

void tBraidQuartzDriver::control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                                 tStatus2& status) {
  if (failed(status)) return;
  if (code != kFPGADownloadCommand) return tBraidTesselDriver::control(code, in, out, status);
  // The interface settings go to the node's USB device object; a node
  // without one can still download when no setting needs selecting.
  iDeviceTree* tree = iDeviceTree::getDeviceTree();
  nVQYOQZ100::iUSBDevice* usb = tree != nullptr ? nVQYOQZ100::getUSBDevice(*tree, deviceNodeId()) : nullptr;
  tStreamManagerBulkStreams streams(streamManager());
  runFPGADownload(link(), &streams, usb, _downloadSetting, in, status);
}

}  // namespace nVQTESSL100
