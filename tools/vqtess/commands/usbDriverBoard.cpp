#include "usbDriverBoard.h"

#include <cinttypes>
#include <cstdio>

#include "support/status.h"
#include "support/statusCodes.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "usbDriverBoard";
// How long connecting to the simulator program may take.
constexpr uint32_t kConnectMilliseconds = 2000;

}  // namespace

tGUID usbBoardGuid(const tBoard& board) { return tGUID{{board.node, board.serial, 0, 0}}; }

tUsbDriverBoard::tInProcessDevice::tInProcessDevice(const tBoard& board) : served(device, *board.product) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08" PRIX32, board.serial);
  device.setSerialNumber(serial);
}

tUsbDriverBoard::tUsbDriverBoard(const tBoard& board, nPlatformHarness::tDeviceTreeStandIn& tree,
                                 const std::string& simulator, tStatus2& status) {
  nVQBXL100::iBoardPeer* peer = nullptr;
  if (simulator.empty()) {
    _inProcess = std::make_unique<tInProcessDevice>(board);
    peer = &_inProcess->device;
  } else {
    _clock.emplace();
    int32_t code = 0;
    _socket = nVQBXL100::tSocketBoardPeer::connect(simulator, kConnectMilliseconds, &code);
    if (_socket == nullptr) {
      setStatus(status, code < 0 ? code : kErrCancelled, kSource, __LINE__);
      return;
    }
    peer = _socket;
  }
  if (board.product->productId == kSimulatedDeviceId) {
    _simulated = std::make_unique<nPlatformHarness::tSimulatedBoardStandIn>(board.node, *peer);
  } else {
    _usb = std::make_unique<nPlatformHarness::tUSBDeviceStandIn>(tree, board.node, *peer);
  }
}

tUsbDriverBoard::~tUsbDriverBoard() {
  _usb.reset();
  _simulated.reset();
  if (_socket != nullptr) nVQBXL100::tSocketBoardPeer::destroy(_socket);
}

}  // namespace nVqtess
