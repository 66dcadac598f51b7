#include "boardUpUsb.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "braid/ai/tBraidQTM3AISubsystem.h"
#include "primitives/ao/iMultiAO_DACPrimitive.h"
#include "braid/device/tBraidTesselCalSubsystem.h"
#include "braid/device/tBraidTesselDevice.h"
#include "braiddevice/simDigitalClasses.h"
#include "braiddevice/simImmediateTap.h"
#include "braiddevice/simInputTiming.h"
#include "braidtransport/simulatedEventDispatcher.h"
#include "hob/deviceTree.h"
#include "simulatedUsbBoard.h"
#include "support/moduleNew.h"
#include "usb/usbDevice.h"

namespace nVqtess {
namespace {

constexpr uint32_t kSimulatedProductId = 0x2073696D;
// The version the module expects of the device's firmware.
constexpr uint32_t kExpectedVersion = 0x1901C005;

const char* yes(bool b) { return b ? "yes" : "no"; }

// The board as its driver sees it: its node, the simulated device with the
// objects the primitives reach, the transport and the pool of ids.
struct tUsbRig {
  explicit tUsbRig(const tBoard& b)
      : usb(remoteSampleImage(b.product->eeprom != nullptr ? b.product->eeprom->size : 4096,
                              b.product->studentBlock != nullptr)) {
    const bool simulated = b.product->productId == kSimulatedProductId;
    auto& node = simulated ? tree.addSimulatedBoard(b.node) : tree.addUsbBoard(b.node, b.product->productId);
    node.setU32(kDevicePropertySerialNumber, b.serial);
    usb.device.addInputFIFOObjects({3});
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08" PRIX32, b.serial);
    usb.device.setSerialNumber(serial);
    usbDevice = std::make_unique<nPlatformHarness::tUSBDeviceStandIn>(tree, b.node, usb.device);
    context.nodeId = b.node;
    context.simulated = simulated ? 1 : 0;
    context.calibration = &tRemoteBringUp::kCalibration;
  }
  nPlatformHarness::tDeviceTreeStandIn tree;
  tSimulatedUsbBoard usb;
  nSim::tSimDigitalDevice digital{usb.device};
  nSim::tSimInputTimingDevice inputTiming{usb.device, {2, 3}};
  nSim::tSimImmediateTap tap{usb.device};
  std::unique_ptr<nPlatformHarness::tUSBDeviceStandIn> usbDevice;
  tTesselDeviceContext context;
};

// The AI front end the bundle chose for the board's family.
const char* frontEndKind(const nVQTESSP100::tBraidQTM3AISubsystem* ai) {
  using namespace nVQTESSP100;
  tObject* frontEnd = ai != nullptr ? static_cast<tObject*>(ai->frontEnd()) : nullptr;
  if (frontEnd == nullptr) return "none";
  if (objectCast<tBraidQTM3AIScanningFrontEndPrimitive>(frontEnd) != nullptr) return "remote scanning";
  if (objectCast<tBraidJasperAINonScanningFrontEndPrimitive>(frontEnd) != nullptr) return "remote Jasper channel-table";
  return "remote channel-table";
}

void report(const tBraidTesselDevice& d) {
  std::printf("  last step: %s\n", d.lastStep());
  std::printf("  payload limits: request %u, reply %u\n", unsigned{d.maxRequestPayload()},
              unsigned{d.maxReplyPayload()});
  std::printf("  event dispatcher: %s\n", d.ownsEventDispatcher() ? "the device's own (simulated board)" : "the driver's");
  tBraidTesselCalSubsystem* cal = d.calibrationSubsystem();
  std::printf("  calibration: %s", yes(cal != nullptr));
  if (cal != nullptr)
    std::printf(" (storage %s, map %s, facade %s, sensor %s)", yes(cal->storage() != nullptr),
                yes(cal->contentMap() != nullptr), yes(cal->facade() != nullptr), yes(cal->sensor() != nullptr));
  std::printf("\n  PLL: %s, post-flush strategy: %s\n", yes(d.pll() != nullptr), yes(d.postFlushStrategy() != nullptr));
  std::printf("  DIO: %s, change detection: %s, correlated DIO: %s, analog trigger: %s\n",
              yes(d.dioSubsystem() != nullptr), yes(d.changeDetection() != nullptr), yes(d.cdioSubsystem() != nullptr),
              yes(d.analogTrigger() != nullptr));
  const nVQTESSP100::iMultiAO_DACPrimitive* ao = d.aoPrimitive();
  std::printf("  AI front end: %s, AO channels: %u\n", frontEndKind(d.aiSubsystem()),
              ao != nullptr ? unsigned{ao->channelCount()} : 0u);
}

}  // namespace

bool bringUpUsbBoard(const tBoard& board, tStatus2& status) {
  tUsbRig rig(board);
  mergeStatus(status, rig.usb.status);
  const uint32_t version = kExpectedVersion;
  nVQBXL100::iMessageDispatcher* transport = rig.usb.dispatcher();
  nVQBXL100::iEventDispatcher* events = rig.usb.transport != nullptr ? &rig.usb.transport->eventDispatcher() : nullptr;
  tModulePtr<tBraidTesselDevice> device(
      new tBraidTesselDevice(board.node, tGUID{}, transport, events, rig.usb.pool, &version, &rig.context, status));
  std::printf("%s, USB device: ", boardTitle(board).c_str());
  if (!device) {
    std::printf("no memory\n");
    return false;
  }
  device->initialize(status);
  std::printf("status %" PRId32 "\n", status.getCode());
  report(*device);
  device.reset();
  std::printf("  torn down\n");
  return true;
}

}  // namespace nVqtess
