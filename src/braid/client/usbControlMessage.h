// The plain USB side of a Braid board: vendor control transfers on a control
// stream, and the serial number read from the device's string descriptor
// and published on its device-tree node.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/byteVector.h"
#include "support/moduleNew.h"
#include "support/status.h"
#include "usb/usbDevice.h"

// Request types of the two directions. The device-to-host value is 0x80,
// not the vendor 0xC0: the boards answer their vendor reads under 0x80 and
// the host must keep sending what they expect.
inline constexpr uint8_t kUsbRequestTypeHostToDevice = 0x40;
inline constexpr uint8_t kUsbRequestTypeDeviceToHost = 0x80;
inline constexpr uint16_t kUsbLanguageEnglishUS = 0x0409;
inline constexpr uint32_t kSerialNumberDigits = 8;

class tUSBControlMessage : public tModuleObject {
 public:
  // The USB device object of a device-tree node (none: null device). No
  // device tree: kErrOutOfMemory.
  tUSBControlMessage(uint32_t deviceNodeId, tStatus2& status);
  explicit tUSBControlMessage(nVQYOQZ100::iUSBDevice* device) : _device(device) {}
  virtual ~tUSBControlMessage() = default;

  nVQYOQZ100::iUSBDevice* device() const { return _device; }

  // Host-to-device: `length` bytes from the caller. A message without a
  // device, or bytes missing for a length, is kErrMissingObject.
  void writeControl(uint8_t streamSelector, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                    const uint8_t* bytes, tStatus2& status);
  // Device-to-host into the caller's `length` bytes; returns how many
  // arrived, which is all that is copied (a short answer is no error).
  uint32_t readControl(uint8_t streamSelector, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                       uint8_t* bytes, tStatus2& status);

 private:
  uint32_t transfer(bool toDevice, uint8_t streamSelector, uint8_t request, uint16_t value, uint16_t index,
                    uint16_t length, uint8_t* bytes, tStatus2& status);

  nVQYOQZ100::iUSBDevice* _device = nullptr;
};

struct tUSBStringDescriptorRetriever {
  // The text of string descriptor `index` in US English, as bytes (UTF-16LE
  // as the device sends it). Nothing for index 0 or an error in the status;
  // a container that cannot grow is kErrOutOfMemory.
  static void retrieve(nVQYOQZ100::iUSBDevice* device, uint8_t index, tByteVector& text, tStatus2& status);
};

struct tUSBSerialNumberPublisher {
  // Reads the device's serial-number string, parses it and stores the value
  // as the node's property 3; returns it. No serial-number string: 0.
  static uint32_t publish(const tUSBControlMessage& message, tStatus2& status);
  // Up to eight hexadecimal digits, the first the most significant; 0 bytes
  // are skipped (UTF-16LE text of ASCII digits reads as its digits), later
  // digits ignored. Any other byte is skipped with the warning
  // kWarnSerialNumberNotHex, so the digits that do parse still publish.
  static uint32_t parse(const uint8_t* text, size_t length, tStatus2& status);
};
