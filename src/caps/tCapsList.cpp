#include "caps/tCapsList.h"

#include "caps/productTable.h"

namespace {

// The list's fixed report source and line: the board drivers keep what it
// reports.
constexpr const char* kSource = "tCapsList";
constexpr uint32_t kLineUnknownProduct = 65;

// What a bridge board of these families reports as device id: its product
// is then told by the subsystem id.
constexpr uint32_t kBridgeDeviceId = 0xC4C4;

}  // namespace

const tProductCapsRecord* tCapsList::findByProductId(uint32_t productId, const tStatusRef& status) {
  if (failed(status)) return nullptr;
  for (const tProductCapsRecord* record : productRecordList())
    if (record->productId == productId) return record;
  setStatus(status, kErrUnknownProduct, kSource, kLineUnknownProduct);
  return nullptr;
}

uint32_t tCapsList::productIdOf(const iDevice& node, int32_t& status) {
  uint32_t deviceId = node.getU32Property(kDevicePropertyDeviceId, status);
  if (deviceId != kBridgeDeviceId) return deviceId;
  uint32_t subsystemId = node.getU32Property(kDevicePropertySubsystemId, status);
  return subsystemId << 16 | kBridgeDeviceId;
}

const tProductCapsRecord* tCapsList::findForDevice(uint32_t nodeId, const tStatusRef& status) {
  if (failed(status)) return nullptr;
  iDeviceTree* tree = iDeviceTree::getDeviceTree();
  if (tree == nullptr) return nullptr;
  iDevice* node = tree->findNode(nodeId);
  if (node == nullptr) return nullptr;
  int32_t local = status.getCode();
  uint32_t productId = productIdOf(*node, local);
  status.setCode(local, "", "", 0);
  return findByProductId(productId, status);
}

std::span<const tProductCapsRecord* const> tCapsList::records() { return productRecordList(); }

const char* busKindName(uint32_t kind) {
  switch (kind) {
    case kBusKindUSB: return "USB";
    case kBusKindPCIe: return "PCIe";
    case kBusKindPXIe: return "PXIe";
    default: return "?";
  }
}
