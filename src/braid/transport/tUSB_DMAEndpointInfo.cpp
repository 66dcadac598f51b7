/*
 * Collects the board's endpoint records once, during construction. A simulated node gets the
 * product's default list; a real device is asked by a remote call, with the defaults as fallback
 * only when it answers that it does not support the question. The device's answer is checked for
 * matching lengths, repeated ids and interface settings that exist. A failed construction leaves
 * the list empty, not partly filled.
 */
#include "braid/transport/tUSB_DMAEndpointInfo.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "support/status.h"
#include "usb/usbDevice.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

// A node that cannot tell its kind is a real device.
bool isSimulatedNode(const iDevice* node) {
  if (node == nullptr) return false;
  int32_t dropped = 0;
  const uint32_t kind = node->getU32Property(kDevicePropertyDeviceId, dropped);
  return dropped == 0 && kind == kSimulatedDeviceId;
}

}  // namespace

tUSB_DMAEndpointInfo::tUSB_DMAEndpointInfo(iMessageDispatcher* dispatcher, iBTIDPool* pool,
                                           const tProductCapsRecord* product, iDevice* node, tStatus2& status)
    : _dispatcher(dispatcher), _product(product), _node(node) {
  _reserver = makeAttachedReserver(pool, kSource, status);
  if (failed(status)) return;
  if (isSimulatedNode(node)) {
    takeDefaults(status);
    return;
  }
  askTheDevice(status);
  // A device that does not describe its endpoints has the product's.
  if (status.getCode() == kErrBraidEndpointUnsupported) {
    // The error is cleared first, so that the outcome of taking the defaults becomes the outcome
    // of the construction.
    status.clear();
    takeDefaults(status);
  }
  // Records are added one at a time before their interface is checked, so a failure on the third
  // would otherwise leave three behind.
  if (failed(status)) _records.clear();
}

tUSB_DMAEndpointInfo::~tUSB_DMAEndpointInfo() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tUSB_DMAEndpointInfo::askTheDevice(tStatus2& status) {
  tU32Vector values;
  tU16Vector ids, interfaces, nonZeroModeSettings, modeZeroSettings;
  {
    // Without a free transfer id the holder reports the pool's code: a board
    // must not look ready without its endpoints.
    tAutoBTIDReserver holder(_reserver, status);
    if (!holder.held()) return;
    if (_dispatcher == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
    // The answer comes as five parallel lists: position i in each describes the same endpoint.
    tControl::getDMAEndpointDescription(tRemoteObjectProxy{holder.btid(), 0, _dispatcher}, values, ids, interfaces,
                                        nonZeroModeSettings, modeZeroSettings, status);
  }
  if (failed(status)) return;
  // Checked before the lengths are compared, because a list cut short by lack of memory would
  // otherwise be reported as a mismatched answer.
  if (values.failed() || ids.failed() || interfaces.failed() || nonZeroModeSettings.failed() ||
      modeZeroSettings.failed())
    return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));
  const size_t n = ids.size();
  // With 3 ids but only 2 interfaces, the loop below would read past the end of the shorter list
  // at index 2.
  if (values.size() != n || interfaces.size() != n || nonZeroModeSettings.size() != n || modeZeroSettings.size() != n)
    return void(setStatus(status, kErrNotAllowed, kSource, __LINE__));
  // Two records for one endpoint would give two managers driving one
  // device object.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j)
      if (ids[i] == ids[j]) return void(setStatus(status, kErrNotAllowed, kSource, __LINE__));
  // Room for all n records is made up front, which is why the result of push_back in the loop is
  // not tested.
  if (!_records.reserve(n)) return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));
  for (size_t i = 0; i < n && !failed(status); ++i) {
    const tUSBEndpointRecord record{ids[i], interfaces[i], nonZeroModeSettings[i], modeZeroSettings[i], values[i]};
    _records.push_back(record);
    checkInterface(record, status);
  }
}

void tUSB_DMAEndpointInfo::checkInterface(const tUSBEndpointRecord& record, tStatus2& status) {
  // These are the cases in which tBraidEndpointManager selects no setting either, so there is
  // nothing to verify.
  if (failed(status) || _product == nullptr || _product->busKind() != kBusKindUSB || record.interfaceNumber == 0) return;
  iDeviceTree* tree = iDeviceTree::getDeviceTree();
  nVQYOQZ100::iUSBDevice* device =
      tree == nullptr || _node == nullptr ? nullptr : nVQYOQZ100::getUSBDevice(*tree, _node->getId());
  if (device == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  const nVQYOQZ100::tUSBConfigurationDescriptorProxy* configuration = device->getActiveConfiguration(status);
  if (configuration == nullptr || failed(status)) return;
  // A setting the device does not have would be selected when the endpoint
  // opens; the addresses themselves are not kept.
  const uint32_t settings[] = {record.nonZeroModeSetting, record.modeZeroSetting};
  for (uint32_t setting : settings) {
    uint32_t count = 0;
    // The range tests must come before the casts: a setting of 0x101 would be narrowed to 1 and a
    // different setting checked in its place. The null buffer of size 0 means that no addresses
    // are fetched; only the yes or no answer is used.
    if (record.interfaceNumber > 0xFF || setting > 0xFF ||
        !configuration->getEndpointAddresses(static_cast<uint8_t>(record.interfaceNumber),
                                             static_cast<uint8_t>(setting), nullptr, 0, &count))
      return void(setStatus(status, kErrValueTooLarge, kSource, __LINE__));
  }
}

void tUSB_DMAEndpointInfo::takeDefaults(tStatus2& status) {
  // A product without a default list is not an error; the board then simply has no endpoint
  // records.
  if (_product == nullptr || _product->bus == nullptr || _product->bus->defaultEndpoints == nullptr) return;
  // The list is an array of pointers ended by a null pointer, so it carries no length.
  for (const tDefaultEndpoint* const* entry = _product->bus->defaultEndpoints; *entry != nullptr; ++entry) {
    // Only the id is known for a default endpoint. Interface 0 in the record keeps the endpoint
    // manager from selecting a setting when it opens or closes.
    if (!_records.push_back({(*entry)->id, 0, 0, 0, 0})) {
      _records.clear();
      return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));
    }
  }
}

}  // namespace nVQTESSP100
