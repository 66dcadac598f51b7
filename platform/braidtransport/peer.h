// Braid transport stand-in: the board at the other end of a USB link. The
// transport and the USB device object speak to a board only through this
// interface, so the same host code runs against a board simulated in this
// process or one served over a local socket by another process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nVQBXL100 {

// What comes back from the board without being asked for at that moment:
// Braid replies and events, each as the board sent it, and the loss of the
// link. Called from any thread, also from inside iBoardPeer::sendBraid.
class iBoardPeerSink {
 public:
  virtual void onBoardFrame(const uint8_t* bytes, size_t length) = 0;
  virtual void onLinkLost(int32_t code) = 0;

 protected:
  ~iBoardPeerSink() = default;
};

// The eight bytes of a USB control transfer's set-up stage.
struct tUsbSetupPacket {
  uint8_t requestType = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;
};

inline constexpr uint8_t kUsbDescriptorDevice = 1;
inline constexpr uint8_t kUsbDescriptorString = 3;
inline constexpr uint8_t kUsbDescriptorConfiguration = 2;
inline constexpr uint8_t kUsbDescriptorInterface = 4;
inline constexpr uint8_t kUsbDescriptorEndpoint = 5;
// The standard set-interface request: host to device, to an interface.
inline constexpr uint8_t kUsbStandardInterfaceRequest = 0x01;
inline constexpr uint8_t kUsbSetInterface = 0x0B;
// What a board or link without bulk pipes out of the host answers to them.
inline constexpr int32_t kBoardPeerNoBulkOut = -50256;

class iBoardPeer {
 public:
  // One sink at a time; null detaches. After detaching returns, the sink is
  // no longer called.
  virtual void attachSink(iBoardPeerSink* sink) = 0;
  // A Braid message, bytes as the transport framed them. 0 when it left; a
  // link code (kErrCancelled) when the link is gone.
  virtual int32_t sendBraid(const uint8_t* bytes, size_t length) = 0;
  // A control transfer. Host-to-device sends setup.length bytes of data;
  // device-to-host fills at most setup.length bytes of data. *transferred
  // gets how many bytes moved. Returns 0 or a code.
  virtual int32_t controlTransfer(const tUsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) = 0;
  // A descriptor as the board answers it (at most capacity bytes); *length
  // gets its size. Returns 0 or a code.
  virtual int32_t getDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                                uint32_t capacity, uint32_t* length) = 0;
  // A bulk pipe out of the host other than the Braid messages' (endpoint
  // address, direction bit clear): the most bytes one transfer carries, and
  // one transfer's bytes. Return 0 or a code; a board or link that carries
  // no such pipe refuses both with kBoardPeerNoBulkOut.
  virtual int32_t bulkOutSize(uint8_t endpoint, uint32_t* size) {
    (void)endpoint;
    *size = 0;
    return kBoardPeerNoBulkOut;
  }
  virtual int32_t bulkOut(uint8_t endpoint, const uint8_t* bytes, uint32_t length) {
    (void)endpoint, (void)bytes, (void)length;
    return kBoardPeerNoBulkOut;
  }

 protected:
  ~iBoardPeer() = default;
};

}  // namespace nVQBXL100
