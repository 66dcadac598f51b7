// What the platform's device tree reports about a board is outside input:
// the kind of each node, its device and subsystem ids, its serial number and
// its identifier block. Over arbitrary trees this runs what the module reads
// of them: the product lookup of every node, the search for the node that
// carries an identifier, and a board driver's bring-up over a node with the
// product-id, simulated and serial-number queries after it.
//
// Input: byte 0 the node count (1 to 6); per node a kind byte (the three
// data-acquisition kinds, the simulation marker, or a word that follows), a
// flags byte (bit 0 device id, bit 1 subsystem id, bit 2 serial number, bit
// 3 identifier block, bit 4 the device-id read fails, bit 5 the
// subsystem-id read fails), a device-id selector (a bridge board with the
// subsystem id of a listed product, a listed product id, the simulation
// marker, or a word that follows), an index into the product list, the
// serial number, a failure code, the block's length (0 to 47) and bytes;
// then which node's identifier to look for (or 16 bytes of one) and the node
// the driver comes up on.
//
// What must hold: nothing reads outside a block or leaks; a product found
// is the one the reported ids name, a refusal says why; the identifier
// search answers the first node, in tree order, of a data-acquisition kind
// whose block holds the identifier at offset 8; the driver's answers are
// what the node reported.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "caps/tCapsList.h"
#include "drivers/tTesselDriver.h"
#include "framework/parameterBlock.h"
#include "framework/tResourcePool.h"
#include "fuzzInput.h"
#include "harness/faults.h"
#include "hob/deviceTree.h"
#include "support/deviceTree.h"
#include "support/status.h"
#include "testkit/scriptedDriverFamily.h"

namespace {

using nFuzzInput::broken;
using nFuzzInput::tReader;

constexpr uint32_t kBridgeDeviceId = 0xC4C4;
constexpr uint32_t kMissingNode = 0x99;
constexpr uint32_t kIdentifierOffset = 8;

// What the test knows of a node it made.
struct tModel {
  uint32_t id = 0;
  uint32_t kind = 0;
  bool hasDevice = false, hasSubsystem = false, hasSerial = false, hasBlock = false;
  bool deviceFails = false, subsystemFails = false;
  uint32_t device = 0, subsystem = 0, serial = 0;
  int32_t failure = 0;
  std::vector<uint8_t> block;
};

bool dataAcquisitionKind(uint32_t kind) {
  return kind == fourCharacterCode(" daq") || kind == fourCharacterCode("acqx") || kind == fourCharacterCode("user");
}

tModel readNode(tReader& in, uint32_t id) {
  const auto records = tCapsList::records();
  tModel node;
  node.id = id;
  switch (in.byte() % 5) {
    case 0: node.kind = fourCharacterCode(" daq"); break;
    case 1: node.kind = fourCharacterCode("acqx"); break;
    case 2: node.kind = fourCharacterCode("user"); break;
    case 3: node.kind = fourCharacterCode(" sim"); break;
    default: node.kind = in.word(); break;
  }
  const uint8_t flags = in.byte();
  node.hasDevice = (flags & 1) != 0;
  node.hasSubsystem = (flags & 2) != 0;
  node.hasSerial = (flags & 4) != 0;
  node.hasBlock = (flags & 8) != 0;
  node.deviceFails = (flags & 16) != 0;
  node.subsystemFails = (flags & 32) != 0;
  const uint8_t selector = in.byte();
  const uint32_t product = records[in.byte() % records.size()]->productId;
  switch (selector % 4) {
    case 0:
      node.device = kBridgeDeviceId;
      node.subsystem = product >> 16;
      break;
    case 1: node.device = product; break;
    case 2: node.device = kSimulatedDeviceId; break;
    default:
      node.device = in.word();
      node.subsystem = in.word();
      break;
  }
  node.serial = in.word();
  // A failed read reports an error code of the platform's choosing.
  node.failure = static_cast<int32_t>(in.word() | 0x80000000u);
  node.block.resize(in.byte() % 48);
  for (uint8_t& b : node.block) b = in.byte();
  return node;
}

void build(nPlatformHarness::tDeviceTreeStandIn& tree, const tModel& model) {
  auto& node = tree.addNode(model.id, model.kind);
  if (model.hasDevice) node.setU32(kDevicePropertyDeviceId, model.device);
  if (model.hasSubsystem) node.setU32(kDevicePropertySubsystemId, model.subsystem);
  if (model.hasSerial) node.setU32(kDevicePropertySerialNumber, model.serial);
  if (model.hasBlock) node.setBlock(kDevicePropertyIdentifier, model.block.data(), model.block.size());
  if (model.deviceFails) node.failU32(kDevicePropertyDeviceId, model.failure);
  if (model.subsystemFails) node.failU32(kDevicePropertySubsystemId, model.failure);
}

// The product id the node reports, or false when a read it needs fails.
bool reportedProduct(const tModel& node, uint32_t& product) {
  if (node.deviceFails || !node.hasDevice) return false;
  if (node.device != kBridgeDeviceId) {
    product = node.device;
    return true;
  }
  if (node.subsystemFails || !node.hasSubsystem) return false;
  product = node.subsystem << 16 | kBridgeDeviceId;
  return true;
}

const tProductCapsRecord* listed(uint32_t product) {
  for (const tProductCapsRecord* record : tCapsList::records())
    if (record->productId == product) return record;
  return nullptr;
}

void checkProductLookup(const std::vector<tModel>& nodes) {
  for (const tModel& node : nodes) {
    tStatus2 status;
    const tProductCapsRecord* found = tCapsList::findForDevice(node.id, tStatusRef::of(status));
    uint32_t product = 0;
    if (!reportedProduct(node, product)) {
      if (found != nullptr || !failed(status)) broken();
      continue;
    }
    const tProductCapsRecord* expected = listed(product);
    if (found != expected) broken();
    if (expected == nullptr ? status.getCode() != kErrUnknownProduct : status.getCode() != 0) broken();
  }
  tStatus2 status;
  if (tCapsList::findForDevice(kMissingNode, tStatusRef::of(status)) != nullptr || status.getCode() != 0) broken();
}

bool carries(const tModel& node, const tGUID& identifier) {
  return dataAcquisitionKind(node.kind) && node.hasBlock && node.block.size() >= kIdentifierOffset + sizeof identifier &&
         std::memcmp(node.block.data() + kIdentifierOffset, &identifier, sizeof identifier) == 0;
}

void checkIdentifierSearch(nPlatformHarness::tDeviceTreeStandIn& tree, const std::vector<tModel>& nodes,
                           const tGUID& identifier) {
  iDevice* expected = nullptr;
  for (const tModel& node : nodes) {
    if (carries(node, identifier)) {
      expected = tree.findNode(node.id);
      break;
    }
  }
  iDevice* found = nullptr;
  tStatus2 status;
  nhobtree::findNodeByIdentifier(identifier, found, status);
  if (found != expected) broken();
  if (status.getCode() != (expected == nullptr ? kWarnNoMatchingNode : 0)) broken();
}

uint32_t queryWord(nTestSupport::tScriptedDriverFamily& driver, uint32_t code, int32_t& result) {
  tControlParameterBlock out;
  if (!out.resize(4)) broken();
  tStatus2 status;
  driver.control(code, nullptr, &out, status);
  result = status.getCode();
  if (out.writePosition() > out.getSize()) broken();
  uint32_t value = 0;
  std::memcpy(&value, out.getData(), sizeof value);
  return value;
}

void checkDriver(const tModel& node, const std::vector<tModel>& nodes, const tGUID& identifier) {
  nTestSupport::tScriptedDriverFamily driver;
  tStatus2 status;
  driver.initialize(identifier, node.id, status);
  uint32_t product = 0;
  const bool reported = reportedProduct(node, product);
  const tProductCapsRecord* record = reported ? listed(product) : nullptr;
  if (record == nullptr) {
    if (!failed(status)) broken();  // a board the module cannot name does not come up
    return;
  }
  if (status.getCode() != 0) broken();
  int32_t result = 0;
  if (queryWord(driver, 11, result) != record->productId || result != 0) broken();
  // Queried without a status: a serial number that cannot be read is 0.
  const uint32_t serial = queryWord(driver, 62, result);
  if (result != 0 || serial != (node.hasSerial ? node.serial : 0)) broken();
  // The simulated flag answers only when the driver's identifier names a
  // node of the tree.
  bool named = false;
  for (const tModel& each : nodes) named = named || carries(each, identifier);
  const uint32_t simulated = queryWord(driver, 19, result);
  if (result != (named ? 0 : kWarnNoMatchingNode)) broken();
  if (named && simulated != (node.device == kSimulatedDeviceId ? 1u : 0u)) broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tReader in{data, size};
  const int64_t liveBefore = nPlatformHarness::tAllocationFaults::liveTotal();
  {
    tResourcePool pool;
    nPlatformHarness::setFrameworkResourcePool(&pool);
    nPlatformHarness::tDeviceTreeStandIn tree;
    std::vector<tModel> nodes;
    const uint32_t count = in.byte() % 6 + 1;
    for (uint32_t id = 1; id <= count; ++id) {
      nodes.push_back(readNode(in, id));
      build(tree, nodes.back());
    }
    tGUID identifier{};
    const uint8_t pick = in.byte();
    const tModel& source = nodes[pick % nodes.size()];
    if (pick < 128 && source.block.size() >= kIdentifierOffset + sizeof identifier) {
      std::memcpy(&identifier, source.block.data() + kIdentifierOffset, sizeof identifier);
    } else {
      uint8_t bytes[sizeof identifier];
      for (uint8_t& b : bytes) b = in.byte();
      std::memcpy(&identifier, bytes, sizeof identifier);
    }
    checkProductLookup(nodes);
    checkIdentifierSearch(tree, nodes, identifier);
    checkDriver(nodes[in.byte() % nodes.size()], nodes, identifier);
    nPlatformHarness::setFrameworkResourcePool(nullptr);
  }
  if (nPlatformHarness::tAllocationFaults::liveTotal() != liveBefore) broken();
  return 0;
}
