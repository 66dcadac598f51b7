// How a board's message and event dispatchers are made from what the
// driver holds: for a USB board, the USB device object's control and bulk
// streams (messages) and its interrupt stream (events); for a simulated
// board, its device-tree node. Either way the dispatchers are a
// tBraidTransport over the board's peer: the peer behind the streams'
// USB device object, or the peer a simulated board was attached with.
#pragma once

#include <cstdint>

#include "braidtransport/peer.h"
#include "braidtransport/transport.h"
#include "status/tStatus2.h"
#include "usb/usbDevice.h"

namespace nVQBXL100 {

// The message dispatcher of a USB board. The streams must be open streams
// of one USB device: the control stream, the bulk pipe out of the host and
// the bulk pipe into it. The buffer size and the payload bound must not be
// 0; the timeout is the caller's (0xFFFFFFFF: none), the transport bounds
// every wait by its own.
struct tMessageDispatcherParameterUSB {
  uint32_t reserved0 = 0;
  uint32_t bufferSize = 0;
  uint32_t timeout = 0;
  nVQYOQZ100::iUSBStream* control = nullptr;
  nVQYOQZ100::iUSBStream* outOfHost = nullptr;
  nVQYOQZ100::iUSBStream* intoHost = nullptr;
  uint32_t payloadBound = 0;
  uint32_t reserved1 = 0;
};

// The event dispatcher of a USB board: the interrupt pipe of the device
// whose streams its message dispatcher runs on. The packet size must not
// be 0.
struct tEventDispatcherParameterUSBInterrupt {
  uint32_t reserved0 = 0;
  uint32_t timeout = 0;
  uint32_t packetSize = 0;
  nVQYOQZ100::iUSBStream* interrupt = nullptr;
  uint32_t second = 0;
  uint32_t reserved1 = 0;
};

// The message dispatcher of a simulated board, by its node.
struct tMessageDispatcherParameterSimulated {
  uint32_t reserved0 = 0;
  uint32_t timeout = 0;
  uint32_t nodeId = 0;
  uint32_t reserved1 = 0;
};

struct tMessageDispatcherFactory {
  // Null and a code when the parameter does not hold what it must
  // (kCodeBadValue; no stream or no simulated board for the node:
  // kCodeMissingObject) or no memory is left; nothing on a failed status.
  static iMessageDispatcher* createMessageDispatcher(const tMessageDispatcherParameterUSB& parameter,
                                                     tStatus2& status);
  static iMessageDispatcher* createMessageDispatcher(const tMessageDispatcherParameterSimulated& parameter,
                                                     tStatus2& status);
  // Only for dispatchers this factory made; null is nothing.
  static void destroyMessageDispatcher(iMessageDispatcher* dispatcher, tStatus2& status);

  // The USB board's event dispatcher: the events face of the transport the
  // message dispatcher is (made here), once the interrupt stream is shown
  // to belong to the same board. It goes with its message dispatcher;
  // destroying it frees nothing and only forgets it.
  static iEventDispatcher* createEventDispatcher(iMessageDispatcher* messages,
                                                 const tEventDispatcherParameterUSBInterrupt& parameter,
                                                 tStatus2& status);
  static void destroyEventDispatcher(iEventDispatcher* dispatcher, tStatus2& status);

  // The transport behind a dispatcher this factory made.
  static tBraidTransport* transport(iMessageDispatcher* dispatcher) {
    return static_cast<tBraidTransport*>(dispatcher);
  }
};

}  // namespace nVQBXL100

namespace nPlatformHarness {

// A board simulated in this process, for the simulated dispatchers of its
// node: while it lives, a message dispatcher made for the node is a
// transport over this peer.
class tSimulatedBoardStandIn final {
 public:
  tSimulatedBoardStandIn(uint32_t nodeId, nVQBXL100::iBoardPeer& peer);
  ~tSimulatedBoardStandIn();
  tSimulatedBoardStandIn(const tSimulatedBoardStandIn&) = delete;
  tSimulatedBoardStandIn& operator=(const tSimulatedBoardStandIn&) = delete;

  // The peer attached for the node, or null.
  static nVQBXL100::iBoardPeer* peerOf(uint32_t nodeId);

 private:
  uint32_t _nodeId;
  nVQBXL100::iBoardPeer& _peer;
};

}  // namespace nPlatformHarness
