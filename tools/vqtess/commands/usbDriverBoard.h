// A USB board as its driver meets it in the host: the board's node in the
// module host's device tree gets what the platform attaches for it (the
// USB device object of a USB node, the simulated attachment of the
// simulated device's node) over the device simulator: the in-process one,
// holding every class the board's bring-up reaches, or the simulator
// program at an address (vqtess-usbsim serve --model), reached over its
// socket on the real clock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "../command.h"
#include "boardUpUsbDevice.h"
#include "braiddevice/simDigitalClasses.h"
#include "braiddevice/simUsbPort.h"
#include "braidtransport/dispatcherFactory.h"
#include "braidtransport/socketPeer.h"
#include "hob/deviceTree.h"
#include "realClock.h"
#include "status/tStatus2.h"
#include "usb/usbDevice.h"

namespace nVqtess {

// The GUID the module host gives the board's node: its node id and serial
// number.
tGUID usbBoardGuid(const tBoard& board);
// The serial number a simulated USB board answers: the board list's, as
// eight hex digits.
std::string usbSerialText(const tBoard& board);
// How long connecting to the simulator program may take.
inline constexpr uint32_t kSimulatorConnectMilliseconds = 2000;

// What can befall a board's USB link while its driver runs.
enum class tUsbFault {
  kNone,
  kLostLink,    // the link is cut; the port's reset brings it back
  kResetFails,  // the link is cut and the port's resets fail
  kReboot,      // the link is cut; the reset brings the board back as it first came up
};
// The fault of the name (lost-link, reset-fails, reboot); false for others.
bool parseUsbFault(const std::string& name, tUsbFault& fault);

class tUsbDriverBoard {
 public:
  // An empty `simulator` is the in-process simulator. A simulator program
  // that cannot be reached leaves the status with the link's code and
  // attaches nothing.
  tUsbDriverBoard(const tBoard& board, nPlatformHarness::tDeviceTreeStandIn& tree, const std::string& simulator,
                  tStatus2& status);
  ~tUsbDriverBoard();
  tUsbDriverBoard(const tUsbDriverBoard&) = delete;
  tUsbDriverBoard& operator=(const tUsbDriverBoard&) = delete;

  // Plays the fault on the board's link: on the in-process device, or
  // asked of the simulator program over its socket (the host then waits,
  // bounded, until it sees the link go, so the driver meets a lost link).
  // False when the board's node has no port to hang the fault on.
  bool play(tUsbFault fault);
  // Only the port's resets work again: the link stays cut until the next
  // reset, which is the driver's to ask for (command 1).
  void allowResets();
  // The in-process simulator's device; null over the simulator program.
  nSim::tSimBraidBoard* inProcessDevice() { return _inProcess ? &_inProcess->device : nullptr; }
  // Its AI objects (input timing and immediate tap); null over the program.
  tBoardUpAnalogObjects* inProcessAnalog() { return _inProcess ? &_inProcess->served.analog : nullptr; }
  // The link to the simulator program; null in process.
  nVQBXL100::tSocketBoardPeer* socketPeer() { return _socket; }

 private:
  // The device in this process, as the simulator program serves it.
  struct tInProcessDevice {
    explicit tInProcessDevice(const tBoard& board);
    nSim::tSimBraidBoard device;
    tBoardUpServedDevice served;
    nSim::tSimDigitalDevice digital{device};
    // The board's USB side as it first came up, for a reboot's reset.
    nSim::tSimUsbState fresh;
  };
  void resetPort();

  std::unique_ptr<tInProcessDevice> _inProcess;
  // The board's port, on the board's node: the in-process device's, or
  // over the simulator program the host's own, whose reset connects to the
  // program anew (a rebooting program starts itself again first).
  std::unique_ptr<nSim::tSimUsbPort> _port;
  nPlatformHarness::tDeviceTreeStandIn::tNode* _node = nullptr;
  bool _rebootOnReset = false;
  nVQBXL100::tSocketBoardPeer* _socket = nullptr;
  std::optional<tRealClock> _clock;
  std::unique_ptr<nPlatformHarness::tSimulatedBoardStandIn> _simulated;
  std::unique_ptr<nPlatformHarness::tUSBDeviceStandIn> _usb;
};

}  // namespace nVqtess
