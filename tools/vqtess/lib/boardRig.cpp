// The board-device rig of vqtess board-up and selftest (and of the bring-up
// benchmark): see boardRig.h.
#include "boardRig.h"

#include <optional>
#include <vector>

#include "boardLogicModel.h"
#include "boardReadinessModel.h"
#include "boardVariants.h"
#include "caps/tProductCapsRecord.h"
#include "drivers/bridgeFamilyParts.h"
#include "eepromImageBuilder.h"
#include "hob/deviceTree.h"
#include "lintelBridgeModel.h"
#include "objects/tString.h"
#include "primitives/beryl/tLintelBerylDevice.h"
#include "primitives/device/tCalSubsystem.h"
#include "primitives/garnet/tLintelGarnetDevice.h"
#include "primitives/jasper/tLintelJasperDevice.h"
#include "primitives/onyx/tLintelOnyxDevice.h"
#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"
#include "primitives/quartz/tLintelQuartzDevice.h"
#include "registry/classRegistration.h"
#include "serialFlashModel.h"
#include "spiEepromModel.h"
#include "status/tStatus2.h"

namespace nVqtess {

namespace {
// Each rig has a device tree of its own, so one node number can serve them all.
constexpr uint32_t kNode = 1;

// Registers T under `name` for as long as the returned object is held. When the registry already
// finds the name the answer is null, and the rig then holds no registration of its own. Only the
// pointer from forName decides; `code` is not looked at.
template <class T>
std::unique_ptr<nVQJEX100::tClassImplementation> registerClass(const char* name) {
  int32_t code = 0;
  if (nVQJEX100::tClass::forName(name, code) != nullptr) return nullptr;
  return std::make_unique<nVQJEX100::tClassImplementation>(nVQJEX100::tString(name), &createInstance<T>,
                                                           &commonRelease, classTokenOf<T>());
}
}  // namespace

enum class tRigFamily { quartz, jasper, onyx, garnet, beryl };

// The constructor builds the surroundings only; `device` stays null until bringUp. Members are
// built in declaration order, so the classes are registered and the bridge model exists before
// anything that refers to them. The constructor reads b.product without a null check and relies on
// makeBoardRig having refused such a board.
struct tBoardRig {
  tBoardRig(const tBoard& b, tRigFamily f, bool notReady)
      : board(b),
        family(f),
        model(options(f)) {
    // Only the families that wait for their board after the bridge have the
    // handshake; elsewhere it would hide the bridge's own reboot answers, so
    // a reboot restart could never see the bridge come back.
    if (f == tRigFamily::garnet || f == tRigFamily::beryl) ready.emplace(model, readiness(b, notReady));
    model.attachPortDevice(1, &logic);
    if (f == tRigFamily::onyx) {
      // One initial code per AO channel the record gives.
      eeprom.load(nSim::nSampleImages::bridgeEeprom(b.product->aoCaps != nullptr ? b.product->aoCaps->channelCount : 1)
                      .bytes());
      model.attachSpiDevice(0, &eeprom);
    } else {
      nSim::nSampleImages::tFlashLayout layout;
      // A record without an eeprom entry gets a flash of 1 MiB.
      layout.flashSize = b.product->eeprom != nullptr ? b.product->eeprom->size : 1024 * 1024;
      // The sample flash holds the calibration areas and the per-board
      // table the record's calibration block lays out.
      if (const tCalibrationBlock* block = b.product->calibration(); block != nullptr) {
        layout.areaLength = 16 + 124 * block->layout.aiCalibrationBlocks + block->layout.bytesAfterAIBlocks;
        layout.tableLength = block->layout.tableLength;
        // Rounds the area plus 6 bytes up to whole 0x1000 steps. An areaLength of 264 (two AI
        // blocks, nothing after them) gives 4365 / 4096 = 1 step, 0x1000; 4090 still fits one
        // step, while 4091 needs two, 0x2000.
        layout.stride = (layout.areaLength + 6 + 0xFFF) / 0x1000 * 0x1000;
      }
      // The model is created from these options, so the size must be set first; it is the same
      // size the image is laid out for.
      flashOptions.size = layout.flashSize;
      flash = std::make_unique<nSim::tSerialFlashModel>(flashOptions);
      flash->load(nSim::nSampleImages::serialFlash(layout).bytes());
      model.attachSpiDevice(0, flash.get());
    }
    if (f == tRigFamily::garnet) {
      nSim::garnetBoardEndpoint(model.window());
      // The identification words driver command 61 reports.
      nSim::garnetCommonRegisters(model.window(), 0x01710004, 0x01710008);
    }
    // Scratch registers that read back what was written, for the
    // self-tests.
    nSim::stuckScratch(model.window(), 0, 0);
    if (f == tRigFamily::beryl) {
      nSim::berylCommonScratch(model.window());
      nSim::berylCommonValues(model.window());
    }
    // Only the upper 16 bits of the product id go into the tree: 0x12345678 would be entered as
    // 0x1234.
    tree.addBridgeBoard(kNode, b.product->productId >> 16);
    context.nodeId = kNode;
    context.simulated = 0;
    context.product = b.product;
    // The context points into the rig and the product record, so it is good only while both exist.
    context.platformDevice = &model.device();
    context.calibration = b.product->calibration();
  }
  // The device goes first, while the bridge model, the store and the context it was brought up
  // with are still there.
  ~tBoardRig() { device.reset(); }
  // The list's readiness of the board, unless the caller makes it never
  // show ready.
  static nSim::tBoardReadinessModel::tOptions readiness(const tBoard& b, bool notReady) {
    // The caller's `notReady` outranks the list, so even a board listed as ready or late never
    // shows ready.
    if (notReady || b.readiness == tBoardReadiness::never) return nSim::tBoardReadinessModel::neverReady();
    if (b.readiness == tBoardReadiness::late) return nSim::tBoardReadinessModel::lateBy(1);
    return {};
  }
  // Static because it runs in the initializer list, where the model takes its window size at
  // construction. Beryl gets 0x60000; the other families keep the model's default.
  static nSim::tLintelBridgeModel::tOptions options(tRigFamily f) {
    nSim::tLintelBridgeModel::tOptions o;
    if (f == tRigFamily::beryl) o.windowSize = 0x60000;
    return o;
  }

  // A reference, not a copy: the board, and so the list that holds it, must outlive the rig.
  const tBoard& board;
  tRigFamily family;
  // Both front-end classes are registered whatever the family, and being declared before `device`
  // they stay registered until it is gone.
  std::unique_ptr<nVQJEX100::tClassImplementation> onyxClass =
      registerClass<nVQTESSP100::tOnyxAIScanningFrontEndPrimitive>("nVQTESSP100::tOnyxAIScanningFrontEndPrimitive");
  std::unique_ptr<nVQJEX100::tClassImplementation> garnetClass =
      registerClass<nVQTESSP100::tGarnetAIScanningFrontEndPrimitive>(
          "nVQTESSP100::tGarnetAIScanningFrontEndPrimitive");
  nSim::tLintelBridgeModel model;
  nSim::tBoardLogicModel logic;
  // Empty for Quartz, Jasper and Onyx. It is built on `model`, so it must stay declared after it
  // to be destroyed before it.
  std::optional<nSim::tBoardReadinessModel> ready;
  nSim::tSpiEepromModel eeprom;
  nSim::tSerialFlashModel::tOptions flashOptions;
  std::unique_ptr<nSim::tSerialFlashModel> flash;
  nPlatformHarness::tDeviceTreeStandIn tree;
  tTesselDeviceContext context;
  uint32_t postLoadFlag = 0;
  tModulePtr<tLintelBridgeDevice> device;
};

// Refuses in two steps, first a missing product or another bus kind, then a family code that is
// none of the five. `why` is written only on refusal, so it means nothing when a rig comes back.
tBoardRigPtr makeBoardRig(const tBoard& board, bool notReady, std::string& why) {
  const tProductCapsRecord* p = board.product;
  if (p == nullptr || !tTesselDevice::isBridgeBusKind(p->busKind())) {
    why = "not a bridge board";
    return nullptr;
  }
  tRigFamily f;
  if (p->familyIs("qrtz")) f = tRigFamily::quartz;
  else if (p->familyIs("jspr")) f = tRigFamily::jasper;
  else if (p->familyIs("onyx")) f = tRigFamily::onyx;
  else if (p->familyIs("grnt")) f = tRigFamily::garnet;
  else if (p->familyIs("bryl")) f = tRigFamily::beryl;
  else {
    why = "no bridge family";
    return nullptr;
  }
  return tBoardRigPtr(new tBoardRig(board, f, notReady));
}

// Lives here because tBoardRig is complete only in this file; the deleter in the header sees just
// its declaration.
void destroyBoardRig(tBoardRig* rig) { delete rig; }
tLintelBridgeDevice* rigDevice(tBoardRig& rig) { return rig.device.get(); }
uint32_t rigPostLoadFlag(const tBoardRig& rig) { return rig.postLoadFlag; }
const char* rigFamily(const tBoardRig& rig) {
  switch (rig.family) {
    case tRigFamily::quartz: return "Quartz";
    case tRigFamily::jasper: return "Jasper";
    case tRigFamily::onyx: return "Onyx";
    case tRigFamily::garnet: return "Garnet";
    case tRigFamily::beryl: return "Beryl";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

uint32_t rigNode(const tBoardRig&) { return kNode; }
iPlatformDevice* rigPlatformDevice(tBoardRig& rig) { return &rig.model.device(); }
nSim::tLintelBridgeModel& rigModel(tBoardRig& rig) { return rig.model; }
nSim::tBoardLogicModel& rigLogic(tBoardRig& rig) { return rig.logic; }

// The model, its store and the readiness handshake stay as the last bring-up left them, so the
// next bringUp acts as a restart. A board listed as late depends on that.
void tearDown(tBoardRig& rig) { rig.device.reset(); }

namespace {
// The family's device brought up as its driver brings it up (the device
// keeps the product record of the rig's context).
template <class tDevice>
tLintelBridgeDevice* bringUpAs(tBoardRig& rig, tStatus2& status) {
  const tGUID guid{{0x10, 0x20, 0x30, 0x40}};
  // The device is handed the address of the rig's own context and the rig's flag, which
  // rigPostLoadFlag reads afterwards.
  return nVQTESSL100::bringUpFamilyDevice<tDevice>(kNode, guid, &rig.context, nullptr, rig.postLoadFlag, status);
}
}  // namespace

// The new device is built before reset() deletes the one held, so without a tearDown in between
// two devices would share one bridge model for a time. Whatever pointer comes back is stored, null
// included; read `status` for the outcome.
void bringUp(tBoardRig& rig, tStatus2& status) {
  switch (rig.family) {
    case tRigFamily::quartz: rig.device.reset(bringUpAs<tLintelQuartzDevice>(rig, status)); break;
    case tRigFamily::jasper: rig.device.reset(bringUpAs<tLintelJasperDevice>(rig, status)); break;
    case tRigFamily::onyx: rig.device.reset(bringUpAs<tLintelOnyxDevice>(rig, status)); break;
    case tRigFamily::garnet: rig.device.reset(bringUpAs<tLintelGarnetDevice>(rig, status)); break;
    case tRigFamily::beryl: rig.device.reset(bringUpAs<tLintelBerylDevice>(rig, status)); break;
  }
}

}  // namespace nVqtess
