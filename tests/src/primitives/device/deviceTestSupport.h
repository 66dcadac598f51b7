// Fixtures of the board-device tests: a board of one family over the bridge
// model (or in the module's simulated mode), its node in the device tree,
// the driver's context, product variants made from the family's real
// record (AO, DIO, correlated DIO and an analog trigger present or not),
// the front-end classes the QTM3 AI subsystem creates by name, and a
// teardown log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boardLogicModel.h"
#include "boardReadinessModel.h"
#include "caps/tCapsList.h"
#include "hob/deviceTree.h"
#include "objects/tString.h"
#include "primitives/beryl/tLintelBerylDevice.h"
#include "primitives/device/tCalSubsystem.h"
#include "primitives/garnet/tLintelGarnetDevice.h"
#include "primitives/jasper/tLintelJasperDevice.h"
#include "primitives/onyx/tLintelOnyxDevice.h"
#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"
#include "primitives/quartz/tLintelQuartzDevice.h"
#include "qtm3runtime/pllFactory.h"
#include "registry/classRegistration.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "src/qtm3/bridge/busTestSupport.h"

namespace nDeviceTest {

using namespace nBusTest;

enum class tFamily { quartz, jasper, onyx, garnet, beryl };

inline const char* familyName(tFamily f) {
  switch (f) {
    case tFamily::quartz: return "Quartz";
    case tFamily::jasper: return "Jasper";
    case tFamily::onyx: return "Onyx";
    case tFamily::garnet: return "Garnet";
    case tFamily::beryl: return "Beryl";
  }
  return "?";
}

// A real record of each family (PXI Express).
inline uint32_t subsystemIdOf(tFamily f) {
  switch (f) {
    case tFamily::quartz: return 0x8134;
    case tFamily::jasper: return 0x8116;
    case tFamily::onyx: return 0x8111;
    case tFamily::garnet: return 0x8171;
    case tFamily::beryl: return 0x8151;
  }
  return 0;
}

inline constexpr uint32_t kNode = 5;
inline constexpr uint32_t kQTM3 = 0x20000;
inline constexpr uint32_t kBoardServices38 = kQTM3 + 0x38;
inline constexpr uint32_t kBoardServices60 = kQTM3 + 0x60;
inline constexpr uint32_t kBusInterface78 = kQTM3 + 0x78;
inline constexpr uint32_t kBerylEndpoint2204 = 0x40000 + 0x2204;
inline const tGUID kGuid{{0x51, 0x52, 0x53, 0x54}};
// The calibration block the driver hands over, with the family's sensor.
inline const tCalibrationBlock* calibrationOf(tFamily f) {
  static constexpr tCalibrationBlock kAD7814{{8, 98, 46}, 2};
  static constexpr tCalibrationBlock kADT75{{8, 98, 46}, 4};
  static constexpr tCalibrationBlock kNone{{8, 98, 46}, 0};
  switch (f) {
    case tFamily::quartz:
    case tFamily::beryl: return &kAD7814;
    case tFamily::jasper: return &kADT75;
    default: return &kNone;
  }
}

// What a product variant has, beside AI.
struct tVariant {
  bool ao = true;
  bool dio = true;
  bool cdio = true;
  bool trigger = false;
};

// A copy of the family's record, changed as the variant asks; it points
// at tables of its own for what it changes. An analog trigger the record
// has is the record's own; one it lacks is made up.
struct tProductVariant {
  tProductVariant(tFamily family, const tVariant& v) {
    tStatus2 status;
    const tProductCapsRecord* real = tCapsList::findByProductId((subsystemIdOf(family) << 16) | 0xC4C4,
                                                                tStatusRef::of(status));
    EXPECT_NE(real, nullptr);
    if (real == nullptr) return;
    record = *real;
    ai = *real->aiCaps;
    trigger.settlingMicroseconds = 250000;
    trigger.terminals = kTerminals;
    ai.analogTrigger = !v.trigger                             ? nullptr
                       : real->aiCaps->analogTrigger != nullptr ? real->aiCaps->analogTrigger
                                                                : &trigger;
    record.aiCaps = &ai;
    if (!v.ao) record.aoCaps = nullptr;
    if (!v.dio) record.dioPorts = nullptr;
    if (!v.cdio) record.cdioCaps = nullptr;
  }
  tProductVariant(const tProductVariant&) = delete;
  static constexpr const char* kTerminals[] = {"APFI0", "APFI1", nullptr};
  tProductCapsRecord record{};
  tAICaps ai{};
  tAnalogTriggerCaps trigger{};
};

// The device classes with the product record of the test in place of the
// one the capability list holds.
template <class tDevice>
class tWithProduct : public tDevice {
 public:
  template <class... tArgs>
  explicit tWithProduct(const tProductCapsRecord* product, tArgs&&... args) : tDevice(std::forward<tArgs>(args)...) {
    if (product != nullptr && this->_product != nullptr) this->_product = product;
  }
};

// The front-end classes the QTM3 AI subsystem may create, registered for
// the test's length as the module's table registers them.
template <class T>
struct tRegistered {
  explicit tRegistered(const char* name)
      : implementation(nVQJEX100::tString(name), &createInstance<T>, &commonRelease, classTokenOf<T>()) {}
  nVQJEX100::tClassImplementation implementation;
};
struct tFrontEndClasses {
  tRegistered<nVQTESSP100::tOnyxAIScanningFrontEndPrimitive> onyx{"nVQTESSP100::tOnyxAIScanningFrontEndPrimitive"};
  tRegistered<nVQTESSP100::tGarnetAIScanningFrontEndPrimitive> garnet{
      "nVQTESSP100::tGarnetAIScanningFrontEndPrimitive"};
};

class tTeardownLog final : public iDeviceTeardownObserver {
 public:
  void deleting(const char* member) override { deleted.emplace_back(member); }
  std::vector<std::string> deleted;
  // Where a member comes in the log; npos when it is not there.
  size_t at(const std::string& member) const {
    for (size_t i = 0; i < deleted.size(); ++i)
      if (deleted[i] == member) return i;
    return std::string::npos;
  }
};

// One board: the bridge model (its window as large as the family needs,
// the board logic on port 1, ready bits at once), the node and the
// driver's context.
struct tBoard {
  explicit tBoard(tFamily f, uint32_t simulated, bool calibration = true,
                  const nSim::tBoardReadinessModel::tOptions& readiness = {},
                  const std::function<void(tModel::tOptions&)>& tweak = {})
      : family(f), model(options(f, tweak)), ready(model, readiness) {
    model.attachPortDevice(1, &logic);
    tree.addBridgeBoard(kNode, subsystemIdOf(f));
    context.nodeId = kNode;
    context.simulated = simulated;
    context.platformDevice = &model.device();
    context.calibration = calibration ? calibrationOf(f) : nullptr;
  }
  static tModel::tOptions options(tFamily f, const std::function<void(tModel::tOptions&)>& tweak) {
    tModel::tOptions o;
    if (f == tFamily::beryl) o.windowSize = 0x60000;
    if (tweak) tweak(o);
    return o;
  }
  // The board-services 0x38 the bring-up wrote last, wherever the board is.
  bool readyWritten(tLintelQTM3Bus* bus) {
    if (context.simulated == 0) return !writesAt(model.window().log(), kBoardServices38).empty();
    return bus != nullptr && bus->qtm3Base() != nullptr &&
           *reinterpret_cast<volatile uint16_t*>(bus->qtm3Base() + 0x38) == 0x1FF;
  }
  tFamily family;
  tModel model;
  nSim::tBoardLogicModel logic;
  nSim::tBoardReadinessModel ready;
  nPlatformHarness::tDeviceTreeStandIn tree;
  tTesselDeviceContext context;
  uint32_t postLoadFlag = 0;
};

// What a device built, family by family.
struct tBuilt {
  bool bus = false;
  bool proxy = false;
  bool calibration = false;
  bool pll = false;
  bool ao = false;
  bool dio = false;
  bool changeDetection = false;
  bool trigger = false;
  bool operator==(const tBuilt&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const tBuilt& b) {
    return out << "{bus " << b.bus << ", proxy " << b.proxy << ", cal " << b.calibration << ", pll " << b.pll
               << ", ao " << b.ao << ", dio " << b.dio << ", cd " << b.changeDetection << ", trigger " << b.trigger
               << "}";
  }
};
inline tBuilt builtOf(const tLintelBridgeDevice& d) {
  return {d.qtm3Bus() != nullptr,          d.interruptProxy() != nullptr, d.calibrationSubsystem() != nullptr,
          d.pll() != nullptr,              d.aoPrimitive() != nullptr,    d.dioSubsystem() != nullptr,
          d.changeDetection() != nullptr, d.analogTrigger() != nullptr};
}

// A device of the family over the board, brought up the way its driver
// does it.
struct tDeviceUnderTest {
  tDeviceUnderTest(tBoard& board, const tProductCapsRecord* product, tStatus2& status) {
    switch (board.family) {
      case tFamily::quartz:
        device.reset(new tWithProduct<tLintelQuartzDevice>(product, kNode, kGuid, &board.context, status));
        break;
      case tFamily::jasper:
        device.reset(new tWithProduct<tLintelJasperDevice>(product, kNode, kGuid, &board.context, status));
        break;
      case tFamily::onyx:
        device.reset(new tWithProduct<tLintelOnyxDevice>(product, kNode, kGuid, &board.context, status));
        break;
      case tFamily::garnet:
        garnet = new tWithProduct<tLintelGarnetDevice>(product, kNode, kGuid, &board.context, status);
        device.reset(garnet);
        break;
      case tFamily::beryl:
        device.reset(new tWithProduct<tLintelBerylDevice>(product, kNode, kGuid, &board.context, board.postLoadFlag,
                                                          status));
        break;
    }
    if (!device) return;  // the allocation a sweep failed
    device->setTeardownObserver(&log);
    if (garnet != nullptr)
      garnet->initialize(board.postLoadFlag, status);
    else
      device->initialize(status);
  }
  // Declared first: it hears the device's teardown.
  tTeardownLog log;
  tModulePtr<tLintelBridgeDevice> device;
  tLintelGarnetDevice* garnet = nullptr;
};

}  // namespace nDeviceTest
