/*
 * Brings the device of one USB board up, prints what it built and deletes it again, over one of
 * two links. An empty simulator address builds the simulated board in this process; any other
 * address is connected to by socket. Either way a rig supplies a transport, an id pool and a
 * tUsbHost, and the same bringUp runs on them. The rig is a local of bringUpUsbBoard, so it
 * outlives the device that bringUp makes and deletes. Failures collect in the caller's status,
 * while the bool says only whether there was a device to report.
 */
#include "boardUpUsb.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "boardUpUsbDevice.h"
#include "braid/ai/tBraidQTM3AISubsystem.h"
#include "braid/device/tBraidTesselCalSubsystem.h"
#include "braid/device/tBraidTesselDevice.h"
#include "braiddevice/simDigitalClasses.h"
#include "braidtransport/simulatedEventDispatcher.h"
#include "braidtransport/socketPeer.h"
#include "hob/deviceTree.h"
#include "primitives/ao/iMultiAO_DACPrimitive.h"
#include "realClock.h"
#include "simulatedUsbBoard.h"
#include "support/moduleNew.h"
#include "support/statusCodes.h"
#include "usb/usbDevice.h"
#include "usbDriverBoard.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "boardUpUsb";
constexpr uint32_t kSimulatedProductId = 0x2073696D;
// The version the module expects of the device's firmware.
constexpr uint32_t kExpectedVersion = 0x1901C005;

const char* yes(bool b) { return b ? "yes" : "no"; }

// The board as its driver sees it: its node over the device (the USB
// device object the serial number is asked through) and its context.
struct tUsbHost {
  // The product id decides two things together: which kind of node the tree gets and the context's
  // simulated flag. The node is in the tree, with its serial number, before the USB device object
  // is made over it.
  tUsbHost(const tBoard& b, nVQBXL100::iBoardPeer& device) {
    const bool simulated = b.product->productId == kSimulatedProductId;
    auto& node = simulated ? tree.addSimulatedBoard(b.node) : tree.addUsbBoard(b.node, b.product->productId);
    node.setU32(kDevicePropertySerialNumber, b.serial);
    usbDevice = std::make_unique<nPlatformHarness::tUSBDeviceStandIn>(tree, b.node, device);
    context.nodeId = b.node;
    context.simulated = simulated ? 1 : 0;
    context.calibration = &tRemoteBringUp::kCalibration;
  }
  // Declared before usbDevice, which is made over it: members go in reverse order, so the tree is
  // destroyed last of the two.
  nPlatformHarness::tDeviceTreeStandIn tree;
  std::unique_ptr<nPlatformHarness::tUSBDeviceStandIn> usbDevice;
  tTesselDeviceContext context;
};

// The in-process simulator: the device in this process, as the simulator
// program serves it.
struct tInProcessBoard {
  explicit tInProcessBoard(const tBoard& b) : usb(boardUpStoreImage(*b.product)), host(b, usb.device) {
    usb.device.setSerialNumber(usbSerialText(b).c_str());
  }
  // First, because the three members below are built from usb.device and must be destroyed before
  // it.
  tSimulatedUsbBoard usb;
  nSim::tSimDigitalDevice digital{usb.device};
  tBoardUpAnalogObjects analog{usb.device};
  tUsbHost host;
};

// The simulator program's board over its socket: the transport and a pool
// of ids over the link, as the driver makes them over a USB device.
struct tSocketBoard {
  tSocketBoard(const tBoard& b, nVQBXL100::tSocketBoardPeer& link, tStatus2& status) : peer(link), host(b, link) {
    transport = nVQBXL100::tBraidTransport::create(peer, {}, status);
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4};
    if (pool != nullptr) pool->initialize(ids, 4, kErrBraidNoTransferId, status);
  }
  // The rig owns the peer too, though it holds it as a reference. The transport runs over the
  // peer, so the peer goes last. Either pointer is null if its create failed.
  ~tSocketBoard() {
    if (pool != nullptr) nVQBXL100::tBTIDPoolFactory::destroy(pool);
    if (transport != nullptr) nVQBXL100::tBraidTransport::destroy(transport);
    nVQBXL100::tSocketBoardPeer::destroy(&peer);
  }
  // The destructor frees what the raw pointers and the reference name, so a copy would free it
  // twice.
  tSocketBoard(const tSocketBoard&) = delete;
  tSocketBoard& operator=(const tSocketBoard&) = delete;
  nVQBXL100::tSocketBoardPeer& peer;
  tUsbHost host;
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
};

// The AI front end the bundle chose for the board's family.
const char* frontEndKind(const nVQTESSP100::tBraidQTM3AISubsystem* ai) {
  using namespace nVQTESSP100;
  // A missing subsystem and a subsystem without a front end both read as "none". The last text is
  // the fallback for a front end that neither cast below matches.
  tObject* frontEnd = ai != nullptr ? static_cast<tObject*>(ai->frontEnd()) : nullptr;
  if (frontEnd == nullptr) return "none";
  if (objectCast<tBraidQTM3AIScanningFrontEndPrimitive>(frontEnd) != nullptr) return "remote scanning";
  if (objectCast<tBraidJasperAINonScanningFrontEndPrimitive>(frontEnd) != nullptr) return "remote Jasper channel-table";
  return "remote channel-table";
}

// Runs after a failed initialize as well, so a part may be absent: each pointer is tested before
// it is followed, and the last step shows how far the device got.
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

// The device over the board's link, brought up, reported and deleted.
bool bringUp(const tBoard& board, nVQBXL100::tBraidTransport* link, nVQBXL100::iBTIDPool* pool, tUsbHost& host,
             tStatus2& status) {
  // Passed to the device by address, so it is declared ahead of the device and outlives it.
  const uint32_t version = kExpectedVersion;
  nVQBXL100::iMessageDispatcher* transport = link != nullptr ? &link->messageDispatcher() : nullptr;
  nVQBXL100::iEventDispatcher* events = link != nullptr ? &link->eventDispatcher() : nullptr;
  tModulePtr<tBraidTesselDevice> device(
      new tBraidTesselDevice(board.node, tGUID{}, transport, events, pool, &version, &host.context, status));
  std::printf("%s, USB device: ", boardTitle(board).c_str());
  if (!device) {
    std::printf("no memory\n");
    return false;
  }
  // A failure here does not end the run: the code is printed, the partly built device is reported
  // and deleted, and the result is still true. The caller finds the failure in status.
  device->initialize(status);
  std::printf("status %" PRId32 "\n", status.getCode());
  report(*device);
  // Deleted here rather than at the closing brace, so that the line below is printed once the
  // teardown has really happened.
  device.reset();
  std::printf("  torn down\n");
  return true;
}

}  // namespace

bool bringUpUsbBoard(const tBoard& board, const std::string& simulator, tStatus2& status) {
  if (simulator.empty()) {
    tInProcessBoard rig(board);
    // Merged before the bring-up, so a failure in building the rig is already in the status that
    // the device starts with.
    mergeStatus(status, rig.usb.status);
    return bringUp(board, rig.usb.transport, rig.usb.pool, rig.host, status);
  }
  // The caller runs on the virtual clock, which moves with each read. The simulator program
  // answers from another process in real time, so a polled limit could run out there before a
  // reply arrives.
  tRealClock clock;
  int32_t code = 0;
  nVQBXL100::tSocketBoardPeer* peer = nVQBXL100::tSocketBoardPeer::connect(simulator, kSimulatorConnectMilliseconds, &code);
  if (peer == nullptr) {
    std::printf("%s: the simulator program at %s cannot be reached\n", boardTitle(board).c_str(), simulator.c_str());
    // Only a negative code is passed on as the error. With 0 or a positive code and no peer,
    // kErrCancelled stands in, so the false result comes with an error.
    setStatus(status, code < 0 ? code : kErrCancelled, kSource, __LINE__);
    return false;
  }
  std::printf("simulator program: %s\n", simulator.c_str());
  // From here the rig owns the peer and destroys it on return, after the device is gone.
  tSocketBoard rig(board, *peer, status);
  return bringUp(board, rig.transport, rig.pool, rig.host, status);
}

}  // namespace nVqtess
