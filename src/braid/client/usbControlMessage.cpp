/*
 * Runs control transfers on a USB device and derives the board's serial number from a string
 * descriptor. Reads and writes share one routine that opens a control stream, moves the data
 * through a buffer of that stream, and closes it again within the call, so no stream stays open
 * between calls. For the serial number, publish takes the descriptor's string index, fetches the
 * text, parses it as hexadecimal and stores the result on the device.
 */
#include "braid/client/usbControlMessage.h"

#include <cstring>

using namespace nVQYOQZ100;

namespace {
constexpr const char* kMessageSource = "braid/tUSBControlMessage";
constexpr const char* kSerialSource = "braid/tUSBSerialNumberPublisher";
}  // namespace

// On an incoming error or without a device tree, _device stays null. A node without a USB device
// is not reported here either; the first transfer then fails with kErrMissingObject.
tUSBControlMessage::tUSBControlMessage(uint32_t deviceNodeId, tStatus2& status) {
  if (failed(status)) return;
  iDeviceTree* tree = iDeviceTree::getDeviceTree();
  if (tree == nullptr) {
    setStatus(status, kErrOutOfMemory, kMessageSource, __LINE__);
    return;
  }
  _device = getUSBDevice(*tree, deviceNodeId);
}

// Each step up to the transfer is guarded by the status instead of returning early, so whatever
// was opened or allocated still reaches the cleanup at the end. For a write the data is copied
// before the transfer, for a read after it.
uint32_t tUSBControlMessage::transfer(bool toDevice, uint8_t streamSelector, uint8_t request, uint16_t value,
                                      uint16_t index, uint16_t length, uint8_t* bytes, tStatus2& status) {
  if (failed(status)) return 0;
  if (_device == nullptr || (bytes == nullptr && length != 0)) {
    setStatus(status, kErrMissingObject, kMessageSource, __LINE__);
    return 0;
  }
  iUSBStream* stream = _device->openStream(tControlStreamParameterUSB{kControlStreamKind, streamSelector}, status);
  tUSBTransferBuffer buffer;
  uint32_t moved = 0;
  if (!failed(status) && stream == nullptr) setStatus(status, kErrMissingObject, kMessageSource, __LINE__);
  // A request without data needs no buffer; it goes out with a null pointer and length 0.
  if (!failed(status) && length != 0) {
    buffer = stream->allocateBuffer(length, status);
    // A buffer shorter than asked for would be overrun by the copies.
    if (!failed(status) && (buffer.data == nullptr || buffer.length < length))
      setStatus(status, kErrOutOfMemory, kMessageSource, __LINE__);
  }
  if (!failed(status) && toDevice && length != 0) std::memcpy(buffer.data, bytes, length);
  if (!failed(status)) {
    tTransferParameterUSBControl parameter;
    parameter.buffer = length != 0 ? buffer.data : nullptr;
    parameter.length = length;
    parameter.requestType = toDevice ? kUsbRequestTypeHostToDevice : kUsbRequestTypeDeviceToHost;
    parameter.request = request;
    parameter.value = value;
    parameter.index = index;
    moved = stream->transfer(parameter, status);
    // The count also sizes the copy into the caller's buffer. If 4 bytes were asked for and the
    // stream reports 8, only 4 are copied and returned.
    if (moved > length) moved = length;
  }
  // Only what arrived is the device's answer; the rest of the caller's
  // buffer keeps what it held.
  if (!failed(status) && !toDevice && moved != 0) std::memcpy(bytes, buffer.data, moved);
  // The buffer came from the stream, so it is released before the stream closes. Both steps use
  // statuses of their own because the transfer may have failed already.
  if (stream != nullptr) {
    if (buffer.data != nullptr) {
      tScratchStatus release(status);
      stream->releaseBuffer(buffer, release);
    }
    tScratchStatus close(status);
    _device->closeStream(stream, close);
  }
  return failed(status) ? 0 : moved;
}

void tUSBControlMessage::writeControl(uint8_t streamSelector, uint8_t request, uint16_t value, uint16_t index,
                                      uint16_t length, const uint8_t* bytes, tStatus2& status) {
  // The const is cast away only to share one signature; with toDevice true the caller's bytes are
  // read and not written.
  transfer(true, streamSelector, request, value, index, length, const_cast<uint8_t*>(bytes), status);
}

uint32_t tUSBControlMessage::readControl(uint8_t streamSelector, uint8_t request, uint16_t value, uint16_t index,
                                         uint16_t length, uint8_t* bytes, tStatus2& status) {
  return transfer(false, streamSelector, request, value, index, length, bytes, status);
}

// The bytes are appended, so text already in the container stays in front. Index 0 is how USB says
// that a device has no such string.
void tUSBStringDescriptorRetriever::retrieve(iUSBDevice* device, uint8_t index, tByteVector& text, tStatus2& status) {
  if (failed(status) || index == 0) return;
  if (device == nullptr) return void(setStatus(status, kErrMissingObject, kSerialSource, __LINE__));
  const tUSBDeviceDescriptorProxy* descriptor = device->getDeviceDescriptor(status);
  if (failed(status)) return;
  if (descriptor == nullptr) return void(setStatus(status, kErrMissingObject, kSerialSource, __LINE__));
  tUSBStringDescriptorProxy string;
  device->readStringDescriptor(index, kUsbLanguageEnglishUS, string, status);
  if (failed(status)) return;
  const uint8_t* bytes = string.getText();
  uint32_t size = string.getSize();
  if (bytes == nullptr || size == 0) return;
  bool grown = text.reserve(text.size() + size);
  // The loop stops at the first byte that cannot be added; the check below turns that into an
  // error.
  for (uint32_t i = 0; grown && i < size; ++i) grown = text.push_back(bytes[i]);
  if (!grown || text.failed()) setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
}

// The bytes 31 00 41 00 32 00 42 00, "1A2B" in UTF-16LE, give 0x1A2B, which is 6699. Text without
// a digit gives 0.
uint32_t tUSBSerialNumberPublisher::parse(const uint8_t* text, size_t length, tStatus2& status) {
  uint32_t value = 0;
  uint32_t digits = 0;
  for (size_t i = 0; i < length && digits < kSerialNumberDigits; ++i) {
    uint8_t c = text[i];
    uint32_t digit;
    if (c == 0) continue;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else {
      // A stray character must not cost the board its serial number (and
      // with it the whole link): skip it and say so.
      setStatus(status, kWarnSerialNumberNotHex, kSerialSource, __LINE__);
      // The skipped byte does not count as a digit, so "12-34" still gives 0x1234.
      continue;
    }
    // Eight digits of four bits fill the 32 bits exactly, so the digit limit keeps leading digits
    // from being shifted out.
    value = value << 4 | digit;
    ++digits;
  }
  return value;
}

uint32_t tUSBSerialNumberPublisher::publish(const tUSBControlMessage& message, tStatus2& status) {
  if (failed(status)) return 0;
  iUSBDevice* device = message.device();
  if (device == nullptr) {
    setStatus(status, kErrMissingObject, kSerialSource, __LINE__);
    return 0;
  }
  const tUSBDeviceDescriptorProxy* descriptor = device->getDeviceDescriptor(status);
  if (failed(status)) return 0;
  if (descriptor == nullptr) {
    setStatus(status, kErrMissingObject, kSerialSource, __LINE__);
    return 0;
  }
  uint8_t index = static_cast<uint8_t>(descriptor->getField(tUSBDeviceDescriptorProxy::kSerialNumberIndexField));
  tByteVector text;
  // With index 0 the text stays empty and the value 0 is published.
  tUSBStringDescriptorRetriever::retrieve(device, index, text, status);
  if (failed(status)) return 0;
  uint32_t value = parse(text.data(), text.size(), status);
  // A warning from parse does not keep the value from being stored.
  device->setProperty(kDevicePropertySerialNumber, value, status);
  return value;
}
