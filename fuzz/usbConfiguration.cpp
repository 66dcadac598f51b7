// A USB board's configuration descriptor set comes from the board itself.
// Over arbitrary bytes (the first input byte is the interface asked for,
// the second its alternate setting), this parses the set as the platform's
// descriptor proxy does and asks for that interface setting's endpoints.
//
// What must hold: no read outside the bytes; a set is taken only when its
// total length lies within what arrived and every descriptor in it is
// whole; every endpoint reported is one the set holds after that interface
// setting's descriptor.
#include <cstddef>
#include <cstdint>

#include "braidtransport/peer.h"
#include "usb/usbDevice.h"

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const uint8_t interfaceNumber = data[0];
  const uint8_t setting = data[1];
  const uint8_t* bytes = data + 2;
  const uint32_t length = static_cast<uint32_t>(size - 2);
  static nVQYOQZ100::tUSBConfigurationDescriptorProxy proxy;
  const bool parsed = proxy.parse(bytes, length);
  uint8_t addresses[8] = {};
  uint32_t count = 0;
  const bool found = proxy.getEndpointAddresses(interfaceNumber, setting, addresses, 8, &count);
  if (!parsed) {
    if (found || count != 0) broken();
    return 0;
  }
  const uint32_t total = static_cast<uint32_t>(bytes[2] | bytes[3] << 8);
  if (total > length) broken();
  if (!found && count != 0) broken();
  // Each reported address, read straight from the bytes.
  uint32_t seen = 0;
  bool inside = false;
  for (uint32_t at = 0; at < total; at += bytes[at]) {
    if (bytes[at] < 2 || bytes[at] > total - at) broken();
    const uint8_t* d = bytes + at;
    if (d[1] == nVQBXL100::kUsbDescriptorInterface) {
      inside = d[0] >= 4 && d[2] == interfaceNumber && d[3] == setting;
    } else if (inside && d[1] == nVQBXL100::kUsbDescriptorEndpoint && d[0] >= 3) {
      if (seen < 8 && addresses[seen] != d[2]) broken();
      ++seen;
    }
  }
  if (seen != count) broken();
  return 0;
}
