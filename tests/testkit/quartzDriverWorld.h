// A bridge board over the bridge model for the driver's tests and fuzz
// targets: board logic on port 1, the serial flash with the sample image on
// port 0 (an Onyx board: the bridge EEPROM with the sample image, and the
// front-end class its AI subsystem creates by name), board-services 0x04 reading back (a Quartz board has no
// readiness handshake, and the bridge's reboot answers); its
// node in the device tree, the framework's resource pool and the routing
// pool; a recording routable registrar registered under a test name, and
// product variants of a real record that name it. Free of test-framework
// headers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boardLogicModel.h"
#include "boardVariants.h"
#include "caps/tCapsList.h"
#include "drivers/routing/iTesselRoutableRegistrar.h"
#include "drivers/tLintelQuartzDriver.h"
#include "eepromImageBuilder.h"
#include "framework/parameterBlock.h"
#include "framework/runtime.h"
#include "framework/tResourcePool.h"
#include "hob/deviceTree.h"
#include "lintelBridgeModel.h"
#include "objects/tClass.h"
#include "objects/tString.h"
#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"
#include "qtm3runtime/pllFactory.h"
#include "qtm3runtime/resources.h"
#include "registry/classRegistration.h"
#include "routing/terminalPool.h"
#include "serialFlashModel.h"
#include "spiEepromModel.h"
#include "support/status.h"

namespace nBridgeDriverTest {

inline constexpr uint32_t kNode = 9;
inline constexpr tGUID kGuid{{0x0A0A0A0A, 0x0B0B0B0B, 0x0C0C0C0C, 0x0D0D0D0D}};
inline constexpr uint32_t kQTM3 = 0x20000;
inline constexpr const char* kRegistrarName = "nBridgeDriverTest::tRecordingRegistrar";
inline constexpr const char* kNotARegistrarName = "nBridgeDriverTest::tNotARegistrar";

// What the registrars made under the test name did, across instances.
struct tRegistrarLog {
  std::vector<std::string> calls;  // "register", "unregister"
  int32_t live = 0;
  std::vector<std::string> terminalSets;
  uint32_t counters = 0;
  bool routablesComplete = false;  // every place but the PLL's held a routable
  bool guardHeldDuringRegistration = false;
};
inline tRegistrarLog& registrarLog() {
  static tRegistrarLog log;
  return log;
}
// The routing pool of the world alive now, whose non-routable terminals of
// a board end with its routing device, as the routing module's do.
inline tPoolOfRoutingPools*& worldRouting() {
  static tPoolOfRoutingPools* routing = nullptr;
  return routing;
}

class tRecordingRegistrar final : public nVQTESSL100::iTesselRoutableRegistrar {
 public:
  tRecordingRegistrar() { ++registrarLog().live; }
  ~tRecordingRegistrar() override { --registrarLog().live; }
  void unregisterRouting(const tGUID& device, tStatus2&) override {
    registrarLog().calls.emplace_back("unregister");
    if (worldRouting() != nullptr) worldRouting()->forgetNonRoutable(device);
  }
  void reserveAll(const tGUID&, tStatus2&) override {}
  void releaseAll(const tGUID&, tStatus2&) override {}
  void registerRouting(const tGUID&, iDevice&, const nVQTESSL100::tRegistrarRoutables& r,
                       const char* const* terminalSets, tStatus2& status) override {
    if (failed(status)) return;
    tRegistrarLog& log = registrarLog();
    log.calls.emplace_back("register");
    log.terminalSets.clear();
    for (const char* const* n = terminalSets; n != nullptr && *n != nullptr; ++n) log.terminalSets.emplace_back(*n);
    log.counters = static_cast<uint32_t>(r.counters.size());
    bool complete = r.aiInput && r.aoOutput && r.brdServices && r.diInput && r.doOutput && r.inTimer && r.triggers;
    for (iRoutableResource* c : r.counters) complete = complete && c != nullptr;
    log.routablesComplete = complete;
  }
  VQ_OBJECT_CASTS(tRecordingRegistrar, iTesselRoutableRegistrar)
};

class tNotARegistrar final : public tObject {
 public:
  tNotARegistrar() { ++registrarLog().live; }
  ~tNotARegistrar() override { --registrarLog().live; }
  VQ_OBJECT_CASTS(tNotARegistrar)
};

template <class T>
struct tTestClass {
  explicit tTestClass(const char* name)
      : implementation(nVQJEX100::tString(name), &createInstance<T>, &commonRelease, classTokenOf<T>()) {}
  nVQJEX100::tClassImplementation implementation;
};

// A copy of a real record with what the test changes: AO, the EEPROM
// descriptor and the DIO hardware-timing flag, and the registrar it names.
struct tVariant {
  bool ao = true;
  bool eeprom = true;
  bool hardwareTiming = false;
  const char* registrar = kRegistrarName;
  bool calibration = true;
  uint32_t busKind = 0;  // 0: the record's
};
struct tProduct {
  tProduct(const char* model, const tVariant& v) {
    const tProductCapsRecord* real = nullptr;
    for (const tProductCapsRecord* r : tCapsList::records())
      if (std::strcmp(r->modelName, model) == 0) real = r;
    found = real != nullptr;
    if (real == nullptr) return;
    record = *real;
    routing = *real->routing;
    routing.registrarClass = v.registrar;
    record.routing = &routing;
    if (!v.ao) record.aoCaps = nullptr;
    if (!v.eeprom) record.eeprom = nullptr;
    if (real->dioPorts != nullptr) {
      ports = *real->dioPorts;
      ports.flags = v.hardwareTiming ? 1 : 0;
      record.dioPorts = &ports;
    }
    if (v.busKind != 0 && real->bus != nullptr) {
      bus = *real->bus;
      bus.kind = v.busKind;
      record.bus = &bus;
    }
    board = *real->boardBlock;
    if (!v.calibration) board.calibration = nullptr;
    record.boardBlock = &board;
  }
  bool found = false;
  tProductCapsRecord record{};
  tRoutingRecord routing{};
  tDigitalPorts ports{};
  tBusDescriptor bus{};
  tBoardBlock board{};
};

inline const tProductCapsRecord* realRecord(const char* model) {
  for (const tProductCapsRecord* r : tCapsList::records())
    if (std::strcmp(r->modelName, model) == 0) return r;
  return nullptr;
}

// Under the virtual clock each poll of the reboot moves time on, so a
// reboot's waits end at once.
inline nSim::tLintelBridgeModel::tOptions fastPolls() {
  nSim::tLintelBridgeModel::tOptions options;
  options.pollReadNanoseconds = 1'000'000;
  return options;
}

// One board and the platform around it.
struct tWorld {
  explicit tWorld(const tProductCapsRecord& product, const nSim::tLintelBridgeModel::tOptions& options = fastPolls())
      : model(options) {
    model.attachPortDevice(1, &logic);
    if (product.familyIs("onyx")) {
      // One initial code per AO channel the record gives.
      eeprom.load(
          nSim::nSampleImages::bridgeEeprom(product.aoCaps != nullptr ? product.aoCaps->channelCount : 1).bytes());
      model.attachSpiDevice(0, &eeprom);
    } else {
      nSim::nSampleImages::tFlashLayout layout;
      layout.flashSize = product.eeprom != nullptr ? product.eeprom->size : 1024 * 1024;
      if (const tCalibrationBlock* block = product.calibration(); block != nullptr) {
        layout.areaLength = 16 + 124 * block->layout.aiCalibrationBlocks + block->layout.bytesAfterAIBlocks;
        layout.tableLength = block->layout.tableLength;
        layout.stride = (layout.areaLength + 6 + 0xFFF) / 0x1000 * 0x1000;
      }
      nSim::tSerialFlashModel::tOptions flashOptions;
      flashOptions.size = layout.flashSize;
      flash = std::make_unique<nSim::tSerialFlashModel>(flashOptions);
      flash->load(nSim::nSampleImages::serialFlash(layout).bytes());
      model.attachSpiDevice(0, flash.get());
    }
    nSim::stuckScratch(model.window(), 0, 0);
    auto& node = tree.addBridgeBoard(kNode, product.productId >> 16);
    uint8_t bytes[16];
    std::memcpy(bytes, &kGuid, sizeof bytes);
    node.setIdentifier(bytes);
    nPlatformHarness::setFrameworkResourcePool(&pool);
    nPlatformHarness::setRoutingPool(&routing);
    worldRouting() = &routing;
  }
  ~tWorld() {
    worldRouting() = nullptr;
    nPlatformHarness::setRoutingPool(nullptr);
    nPlatformHarness::setFrameworkResourcePool(nullptr);
  }

  nSim::tLintelBridgeModel model;
  nSim::tBoardLogicModel logic;
  std::unique_ptr<nSim::tSerialFlashModel> flash;
  nSim::tSpiEepromModel eeprom;
  nPlatformHarness::tDeviceTreeStandIn tree;
  tResourcePool pool;
  tPoolOfRoutingPools routing;
  tTestClass<tRecordingRegistrar> registrar{kRegistrarName};
  tTestClass<tNotARegistrar> notARegistrar{kNotARegistrarName};
  // Unless the module's load registered it already.
  std::unique_ptr<tTestClass<nVQTESSP100::tOnyxAIScanningFrontEndPrimitive>> onyxFrontEnd = [] {
    int32_t code = 0;
    constexpr const char* kName = "nVQTESSP100::tOnyxAIScanningFrontEndPrimitive";
    return nVQJEX100::tClass::forName(kName, code) != nullptr
               ? nullptr
               : std::make_unique<tTestClass<nVQTESSP100::tOnyxAIScanningFrontEndPrimitive>>(kName);
  }();
};

// A driver of the board, initialised, with the product record given.
template <class tDriver = nVQTESSL100::tLintelQuartzDriver>
std::unique_ptr<tDriver> makeDriver(tWorld& world, const tProductCapsRecord* product, tStatus2& status) {
  auto driver = std::make_unique<tDriver>();
  driver->initialize(kGuid, kNode, status);
  driver->useProductRecord(product);
  driver->setPlatformDevice(&world.model.device());
  return driver;
}

// A product variant, its world and its driver, initialised, not loaded.
template <class tDriver = nVQTESSL100::tLintelQuartzDriver>
struct tBoardUnderTest {
  explicit tBoardUnderTest(const char* model = "PXIe-K134", const tVariant& variant = {})
      : product(model, variant), world(product.record), driver(makeDriver<tDriver>(world, &product.record, status)) {}
  tProduct product;
  tWorld world;
  tStatus2 status;
  std::unique_ptr<tDriver> driver;
};

inline int32_t command(nVQTESSL100::tTesselDriver& driver, uint32_t code, int64_t in = -1) {
  tControlParameterBlock inBlock, out;
  if (in >= 0) {
    inBlock.resize(4);
    int32_t scratch = 0;
    inBlock.setU32(static_cast<uint32_t>(in), scratch);
  }
  out.resize(64);
  tStatus2 status;
  driver.control(code, in >= 0 ? &inBlock : nullptr, &out, status);
  return status.getCode();
}
inline int32_t load(nVQTESSL100::tTesselDriver& driver) { return command(driver, 8, 1); }

// Everything the QTM3 runtime and the PLL factory hold now.
inline uint32_t runtimeLive() {
  return nVQQTM3R100::tQTM3Resources::liveTotal() + nVQQTM3R100::tPLLPrimitiveFactory::live();
}

}  // namespace nBridgeDriverTest
