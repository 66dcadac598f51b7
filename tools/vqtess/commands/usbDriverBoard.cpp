/*
 * Attaches a simulated board to its node in the device tree and plays link faults on it. The
 * constructor picks a peer, either a device in this process or a socket to a simulator program,
 * and hands it to the attachment that suits the product. Faults cut the link at the peer, and the
 * port placed on the node brings it back through resetPort. The peer must outlive the attachment,
 * which the destructor sees to by its order.
 */
#include "usbDriverBoard.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "braidtransport/socketFraming.h"

#include "support/status.h"
#include "support/statusCodes.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "usbDriverBoard";
// How long a reset over the simulator program tries to connect again.
constexpr uint32_t kReconnectMilliseconds = 5000;
// How long the host waits to see the link the program cut go.
constexpr int kLostWaitMilliseconds = 2000;

}  // namespace

// The same layout that tModuleHost's constructor writes byte by byte as the node's identifier:
// node id first, serial second, the rest zero. Change both together.
tGUID usbBoardGuid(const tBoard& board) { return tGUID{{board.node, board.serial, 0, 0}}; }

std::string usbSerialText(const tBoard& board) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08" PRIX32, board.serial);
  return serial;
}

// The copy in fresh is taken last, once served has been built over the device and the serial set,
// so a reboot returns to the state after set-up.
tUsbDriverBoard::tInProcessDevice::tInProcessDevice(const tBoard& board) : served(device, *board.product) {
  device.setSerialNumber(usbSerialText(board).c_str());
  fresh = device.usb();
}

// An unknown name leaves fault as it was.
bool parseUsbFault(const std::string& name, tUsbFault& fault) {
  static constexpr struct {
    const char* name;
    tUsbFault fault;
  } kFaults[] = {{"lost-link", tUsbFault::kLostLink}, {"reset-fails", tUsbFault::kResetFails},
                 {"reboot", tUsbFault::kReboot}};
  for (const auto& row : kFaults) {
    if (name == row.name) {
      fault = row.fault;
      return true;
    }
  }
  return false;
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
    _socket = nVQBXL100::tSocketBoardPeer::connect(simulator, kSimulatorConnectMilliseconds, &code);
    if (_socket == nullptr) {
      setStatus(status, code < 0 ? code : kErrCancelled, kSource, __LINE__);
      // Leaves _node and _port null, so play answers false before it would reach the null socket.
      return;
    }
    peer = _socket;
  }
  _node = static_cast<nPlatformHarness::tDeviceTreeStandIn::tNode*>(tree.findNode(board.node));
  if (_node != nullptr) {
    _port = std::make_unique<nSim::tSimUsbPort>([this] { resetPort(); });
    _node->addObject(nSim::tSimUsbPort::kObjectKind, _port->device());
  }
  if (board.product->productId == kSimulatedDeviceId) {
    _simulated = std::make_unique<nPlatformHarness::tSimulatedBoardStandIn>(board.node, *peer);
  } else {
    _usb = std::make_unique<nPlatformHarness::tUSBDeviceStandIn>(tree, board.node, *peer);
  }
}

// The node's entry is cleared before the port it points to goes. The attachments go next, as they
// work over the peer, and the socket peer last.
tUsbDriverBoard::~tUsbDriverBoard() {
  if (_port != nullptr) _node->addObject(nSim::tSimUsbPort::kObjectKind, nullptr);
  _usb.reset();
  _simulated.reset();
  if (_socket != nullptr) nVQBXL100::tSocketBoardPeer::destroy(_socket);
}

bool tUsbDriverBoard::play(tUsbFault fault) {
  if (_port == nullptr) return false;
  if (fault == tUsbFault::kNone) return true;
  // Set before the link is cut, so that a driver which asks for a reset as soon as it meets the
  // lost link already gets the failure.
  if (fault == tUsbFault::kResetFails) _port->failResets(kStatusInvalidDeviceRequest);
  if (_inProcess != nullptr) {
    _rebootOnReset = fault == tUsbFault::kReboot;
    _inProcess->device.cutLink();
    return true;
  }
  const auto asked = fault == tUsbFault::kReboot ? nVQBXL100::nSocket::tLinkFault::kReboot
                                                 : nVQBXL100::nSocket::tLinkFault::kCut;
  if (_socket->askLinkFault(static_cast<uint8_t>(asked)) != 0) return true;
  // At most 2000 sleeps of at least 1 ms each, ending early once the socket reports the loss.
  for (int i = 0; i < kLostWaitMilliseconds && !_socket->lost(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void tUsbDriverBoard::allowResets() {
  if (_port != nullptr) _port->failResets(kStatusSuccess);
}

// Called back by _port when its reset is asked for. In process, the saved USB state is put back
// after the device's own reset, and the flag is cleared so that one reboot fault affects one
// reset.
void tUsbDriverBoard::resetPort() {
  if (_inProcess == nullptr) {
    _socket->reconnect(kReconnectMilliseconds);
    return;
  }
  _inProcess->device.resetPort();
  if (_rebootOnReset) _inProcess->device.usb() = _inProcess->fresh;
  _rebootOnReset = false;
}

}  // namespace nVqtess
