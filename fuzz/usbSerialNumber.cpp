// The serial number of a USB board comes from the board itself: its device
// descriptor names the string descriptor, which is read, parsed as hex
// digits and published on the board's device-tree node. Over arbitrary
// descriptor bytes (the first input byte splits the rest into the device
// descriptor and the string descriptor; the second says how many bytes the
// board claims to have sent), this runs the publisher through the platform's
// USB device object.
//
// What must hold: no read or write outside a buffer; a published value is
// what the digits of the string, read directly, give; a failure publishes
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "braid/client/usbControlMessage.h"
#include "braidtransport/peer.h"
#include "hob/deviceTree.h"
#include "usb/usbDevice.h"

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

constexpr uint32_t kNode = 7;

class tFuzzBoard final : public nVQBXL100::iBoardPeer {
 public:
  void attachSink(nVQBXL100::iBoardPeerSink*) override {}
  int32_t sendBraid(const uint8_t*, size_t) override { return -50401; }
  int32_t controlTransfer(const nVQBXL100::tUsbSetupPacket&, uint8_t*, uint32_t* transferred) override {
    *transferred = 0;
    return -50401;
  }
  int32_t getDescriptor(uint8_t type, uint8_t, uint16_t, uint8_t* buffer, uint32_t capacity,
                        uint32_t* length) override {
    const uint8_t* from = type == nVQBXL100::kUsbDescriptorDevice ? device : string;
    size_t size = type == nVQBXL100::kUsbDescriptorDevice ? deviceSize : stringSize;
    if (size > capacity) size = capacity;
    std::memcpy(buffer, from, size);
    *length = static_cast<uint32_t>(size);
    return 0;
  }
  const uint8_t* device = nullptr;
  size_t deviceSize = 0;
  const uint8_t* string = nullptr;
  size_t stringSize = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t split = data[0] < size - 1 ? data[0] : size - 1;
  tFuzzBoard board;
  board.device = data + 1;
  board.deviceSize = split;
  board.string = data + 1 + split;
  board.stringSize = size - 1 - split;

  nPlatformHarness::tDeviceTreeStandIn tree;
  nPlatformHarness::tDeviceTreeStandIn::tNode& node = tree.addUsbBoard(kNode, 0x7272);
  (void)node;
  nPlatformHarness::tUSBDeviceStandIn usb(tree, kNode, board);
  tUSBControlMessage message(&usb);
  tStatus2 status;
  const uint32_t value = tUSBSerialNumberPublisher::publish(message, status);

  int32_t code = 0;
  const uint32_t published = tree.findNode(kNode)->getU32Property(kDevicePropertySerialNumber, code);
  if (status.isFatal()) {
    if (value != 0 && code == 0 && published == value) broken();
    return 0;
  }
  // The digits, read straight from the string descriptor's text.
  nVQYOQZ100::tUSBStringDescriptorProxy text;
  text.parse(board.string, static_cast<uint32_t>(board.stringSize < 256 ? board.stringSize : 256));
  tStatus2 direct;
  const bool hasSerial = board.deviceSize >= 18 && board.device[0] >= 18 && board.device[1] == 1 && board.device[16] != 0;
  const uint32_t expected = hasSerial ? tUSBSerialNumberPublisher::parse(text.getText(), text.getSize(), direct) : 0;
  if (value != expected) broken();
  if (hasSerial && (code != 0 || published != value)) broken();
  return 0;
}
