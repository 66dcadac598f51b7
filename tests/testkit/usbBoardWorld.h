// The world of the USB board tests and fuzz targets: a product variant,
// the simulated board with the classes the bring-up reaches, the board's
// link as its driver opens it (transport, pool of transfer ids, endpoint
// info), the framework's resource pool and the routing pool; a minimal
// driver whose five hardware slots are the hardware object's and whose held
// failure parks a load-failure record; and a board with a real USB driver
// of a class on it, its port and its FPGA loader. Free of the test
// framework.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "braid/device/tBraidTesselDevice.h"
#include "braid/drivers/tBraidBoardHardware.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "braid/transport/tUSB_DMAEndpointInfo.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simCalibrationDevices.h"
#include "braiddevice/simDigitalClasses.h"
#include "braiddevice/simFPGALoader.h"
#include "braiddevice/simImmediateTap.h"
#include "braiddevice/simInputTiming.h"
#include "braiddevice/simMultimeter.h"
#include "braiddevice/simUsbPort.h"
#include "braidtransport/dispatcherFactory.h"
#include "braidtransport/transport.h"
#include "drivers/tDriverLoadFailureResourcePool.h"
#include "eepromImageBuilder.h"
#include "framework/identifiers.h"
#include "framework/runtime.h"
#include "framework/tResourcePool.h"
#include "hob/deviceTree.h"
#include "kernel/registry.h"
#include "qtm3runtime/pllFactory.h"
#include "qtm3runtime/resources.h"
#include "routing/terminalPool.h"
#include "support/statusCodes.h"
#include "testkit/quartzDriverWorld.h"
#include "usb/usbDevice.h"

namespace nBraidHardwareTest {

using nBridgeDriverTest::kRegistrarName;
using nBridgeDriverTest::registrarLog;
using nBridgeDriverTest::tProduct;
using nBridgeDriverTest::tVariant;
using nVQTESSL100::tBraidBoardHardware;

inline constexpr uint32_t kNode = 31;
inline constexpr tGUID kGuid{{0x5B5B5B5B, 0x11, 0x22, 0x33}};
inline constexpr uint32_t kJasper = 0x600A;
inline constexpr uint32_t kOnyx = 0x6002;  // with the accessory-control lines
inline constexpr uint32_t kStudent = 0x6001;
inline constexpr uint32_t kSimulated = 0x2073696D;
// The calibration the sample images are made for.
inline constexpr tCalibrationBlock kCalibration = {{8, 98, 46}, nTemperatureSensorKind::kAD7814};

inline const char* modelOf(uint32_t productId) {
  for (const tProductCapsRecord* r : tCapsList::records())
    if (r->productId == productId) return r->modelName;
  return "";
}

inline std::vector<uint8_t> sampleImage(const tProductCapsRecord& record) {
  nSim::nSampleImages::tRemoteLayout layout;
  if (record.eeprom != nullptr) layout.storeSize = record.eeprom->size;
  layout.student = record.studentBlock != nullptr;
  if (uint64_t{layout.w} + 10 > layout.storeSize) layout.w = (layout.storeSize - 10) & ~3u;
  return nSim::nSampleImages::remoteImage(layout).bytes();
}

// The driver the hardware object serves: its five slots delegate, its held
// failure is a load-failure record under the board's GUID.
class tTestBraidDriver final : public nVQTESSL100::tTesselDriver, public nVQTESSL100::iBraidFailureHolder {
 public:
  tTestBraidDriver() : hardware(*this, *this) {}
  ~tTestBraidDriver() override {
    tearDownHardware();
    dropHeld();
  }
  void createHardware(tStatus2& status) override { hardware.create(link, status); }
  void populateResources(tStatus2& status) override { hardware.populate(status); }
  void releaseResources(tStatus2* status) override { hardware.release(status); }
  void shutdownDevice(tStatus2* status) override { hardware.shutdown(status); }
  void setupRouting(tStatus2& status) override { hardware.setupRouting(status); }
  void holdHardwareFailure(int32_t code, tStatus2& status) override {
    ++holds;
    heldCode = code;
    dropHeld();
    held = new nVQTESSL100::tDriverLoadFailureResourcePool(code);
    if (held == nullptr) {
      status.setCode(kErrOutOfMemory, "test", "boardHardwareTestSupport", __LINE__);
      return;
    }
    if (resourcePool() != nullptr) resourcePool()->addResource(tGUIDIdentifier(identifier()), held, status);
  }
  void dropHeld() {
    if (held == nullptr) return;
    tStatus2 dropped;
    if (resourcePool() != nullptr) resourcePool()->removeResource(tGUIDIdentifier(identifier()), dropped);
    delete held;
    held = nullptr;
  }

  nVQTESSL100::tBraidBoardLink link;
  nVQTESSL100::tDriverLoadFailureResourcePool* held = nullptr;
  int32_t heldCode = 0;
  uint32_t holds = 0;
  tBraidBoardHardware hardware;
};

// One board of a product variant and the platform around it.
struct tBoard {
  explicit tBoard(uint32_t productId, const tVariant& variant = {})
      : product(modelOf(productId), variant), store(sim, sampleImage(product.record)) {
    simulated = productId == kSimulated;
    if (simulated) {
      tree.addSimulatedBoard(kNode);
    } else {
      tree.addUsbBoard(kNode, productId);
    }
    sim.setSerialNumber("0150A2F3");
    sim.addInputFIFOObjects({3});
    usb = std::make_unique<nPlatformHarness::tUSBDeviceStandIn>(tree, kNode, sim);
    nPlatformHarness::setFrameworkResourcePool(&pool);
    nPlatformHarness::setRoutingPool(&routing);
    nBridgeDriverTest::worldRouting() = &routing;
  }
  ~tBoard() {
    driver.reset();
    closeLink();
    nBridgeDriverTest::worldRouting() = nullptr;
    nPlatformHarness::setRoutingPool(nullptr);
    nPlatformHarness::setFrameworkResourcePool(nullptr);
  }
  tBoard(const tBoard&) = delete;
  tBoard& operator=(const tBoard&) = delete;

  // The driver, initialised over the variant, and the link it lends.
  void makeDriver(bool calibration = true) {
    driver = std::make_unique<tTestBraidDriver>();
    driver->initialize(kGuid, kNode, status);
    driver->useProductRecord(&product.record);
    driver->deviceContext().calibration = calibration ? &kCalibration : nullptr;
    openLink();
  }
  void openLink() {
    transport = nVQBXL100::tBraidTransport::create(sim, {}, status);
    btids = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4, 5, 6};
    if (btids != nullptr) btids->initialize(ids, 6, kErrBraidNoTransferId, status);
    if (transport != nullptr) {
      endpoints.reset(new nVQTESSP100::tUSB_DMAEndpointInfo(&transport->messageDispatcher(), btids, &product.record,
                                                            tree.findNode(kNode), status));
    }
    if (driver != nullptr && transport != nullptr) {
      driver->link = {&transport->messageDispatcher(), &transport->eventDispatcher(), btids, endpoints.get()};
    }
  }
  void closeLink() {
    endpoints.reset();
    if (btids != nullptr) nVQBXL100::tBTIDPoolFactory::destroy(btids);
    if (transport != nullptr) nVQBXL100::tBraidTransport::destroy(transport);
    btids = nullptr;
    transport = nullptr;
  }
  tBraidBoardHardware& hardware() { return driver->hardware; }

  tProduct product;
  bool simulated = false;
  nPlatformHarness::tRegistryScope registry;
  nPlatformHarness::tDeviceTreeStandIn tree;
  nSim::tSimBraidBoard sim;
  nSim::tSimDigitalDevice digital{sim};
  nSim::tSimInputTimingDevice inputTiming{sim, {2, 3}};
  nSim::tSimImmediateTap tap{sim};
  nSim::tSimMultimeter multimeter{sim};
  nSim::tSimFlashDataStore store;
  nSim::tSimCalibrationRecorder recorder{sim};
  std::unique_ptr<nPlatformHarness::tUSBDeviceStandIn> usb;
  tResourcePool pool;
  tPoolOfRoutingPools routing;
  nBridgeDriverTest::tTestClass<nBridgeDriverTest::tRecordingRegistrar> registrar{kRegistrarName};
  tStatus2 status;
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* btids = nullptr;
  tModulePtr<nVQTESSP100::tUSB_DMAEndpointInfo> endpoints;
  std::unique_ptr<tTestBraidDriver> driver;
};

// Sets a USB driver of the class up on the board as the framework does.
template <class tDriver>
std::unique_ptr<tDriver> makeDriver(tBoard& world) {
  auto driver = std::make_unique<tDriver>();
  driver->initialize(kGuid, kNode, world.status);
  driver->useProductRecord(&world.product.record);
  driver->deviceContext().calibration = &kCalibration;
  return driver;
}

// A board of the product with a real USB driver of the class on it, the
// port whose ping resets the board's port hung on its node, and the bulk
// FPGA loader.
template <class tDriver = nVQTESSL100::tBraidTesselDriver>
struct tDriverBoard {
  // With `downloadRecord`, the board also describes the FPGA download
  // endpoint (id 4) at interface 2, alternate setting 1.
  explicit tDriverBoard(uint32_t productId = kJasper, bool downloadRecord = false) : world(productId) {
    if (downloadRecord) {
      nSim::tSimControlState& control = world.sim.control();
      control.endpointWords.push_back(0x04);
      control.endpointA.push_back(4);
      control.endpointB.push_back(2);
      control.endpointC.push_back(1);
      control.endpointD.push_back(1);
    }
    auto* node = static_cast<nPlatformHarness::tDeviceTreeStandIn::tNode*>(world.tree.findNode(kNode));
    node->addObject(nSim::tSimUsbPort::kObjectKind, port.device());
    uint8_t guid[16];
    std::memcpy(guid, &kGuid, sizeof guid);
    node->setIdentifier(guid);
    if (world.simulated) attached = std::make_unique<nPlatformHarness::tSimulatedBoardStandIn>(kNode, world.sim);
    driver = makeDriver<tDriver>(world);
  }

  tBoard world;
  std::unique_ptr<nPlatformHarness::tSimulatedBoardStandIn> attached;
  nSim::tSimUsbPort port{[this] { world.sim.resetPort(); }};
  nSim::tSimFPGALoader loader{world.sim};
  std::unique_ptr<tDriver> driver;
};

}  // namespace nBraidHardwareTest
