// Platform layer stand-in for USB boards: the USB device object behind a
// device-tree node (control streams, transfer buffers, control transfers,
// descriptors, node properties), the transfer and stream parameters, and
// the descriptor proxies. The device object reaches its board through an
// iBoardPeer, so a board simulated in this process and one served over a
// local socket look the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "braidtransport/peer.h"
#include "hob/deviceTree.h"
#include "status/tStatus2.h"

namespace nVQYOQZ100 {

inline constexpr const char* kUsbComponent = "vqhobk";
inline constexpr uint32_t kControlStreamKind = 3;

struct tControlStreamParameterUSB {
  uint32_t kind = kControlStreamKind;
  uint8_t selector = 0;
};

// The direction word of a pipe stream's parameter: what the pipe's
// endpoint address must say (bit 7 set for a pipe into the host).
inline constexpr uint32_t kPipeIntoHost = 2;
inline constexpr uint32_t kPipeOutOfHost = 1;
inline constexpr uint8_t kEndpointDirectionIn = 0x80;

// A bulk pipe of the device: its direction word and its endpoint address.
struct tBulkStreamParameterUSB {
  uint32_t direction = 0;
  uint32_t pipe = 0;
};

// The interrupt pipe the device reports its events on; always into the
// host.
struct tInterruptStreamParameterUSB {
  uint32_t direction = 0;
  uint32_t pipe = 0;
};

enum class tUSBStreamKind : uint8_t { kControl, kBulk, kInterrupt };

struct tTransferParameterUSBControl {
  uint8_t* buffer = nullptr;  // null when length is 0
  uint32_t length = 0;
  uint8_t requestType = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
};

// A transfer on a bulk pipe out of the host: `length` bytes from `buffer`.
struct tTransferParameterUSBBulk {
  const uint8_t* buffer = nullptr;  // null when length is 0
  uint32_t length = 0;
};

struct tUSBTransferBuffer {
  uint8_t* data = nullptr;
  uint32_t length = 0;  // 0 when no buffer could be had
};

// The device descriptor's fields after its length and type bytes, in
// descriptor order: 0 USB release, 1 class, 2 subclass, 3 protocol, 4 packet
// size of endpoint 0, 5 vendor id, 6 product id, 7 device release,
// 8 manufacturer string index, 9 product string index, 10 serial-number
// string index, 11 configuration count.
class tUSBDeviceDescriptorProxy {
 public:
  static constexpr uint32_t kFieldCount = 12;
  static constexpr uint32_t kSerialNumberIndexField = 10;
  // From the descriptor bytes; false (and every field 0) when they are not
  // a device descriptor.
  bool parse(const uint8_t* bytes, uint32_t length);
  uint32_t getField(uint32_t field) const { return field < kFieldCount ? _fields[field] : 0; }

 private:
  uint32_t _fields[kFieldCount] = {};
};

// A string descriptor's text (UTF-16LE as the board sent it) and its size.
class tUSBStringDescriptorProxy {
 public:
  // From the descriptor bytes; no text (null, size 0) when they are not a
  // string descriptor. The size never reaches past the bytes that arrived.
  void parse(const uint8_t* bytes, uint32_t length);
  const uint8_t* getText() const { return _size == 0 ? nullptr : _text; }
  uint32_t getSize() const { return _size; }

 private:
  uint8_t _text[256] = {};
  uint32_t _size = 0;
};

// The active configuration as its descriptor set gives it: the interfaces
// at each alternate setting and their endpoints.
class tUSBConfigurationDescriptorProxy {
 public:
  static constexpr uint32_t kMaxBytes = 1024;
  // From the bytes the board sent; false (and nothing kept) when they are
  // not a configuration descriptor whose total length lies within them, or
  // when a descriptor inside it runs past that length.
  bool parse(const uint8_t* bytes, uint32_t length);
  // The endpoint addresses of the interface at the alternate setting, up to
  // `capacity` of them, and how many it has; false when the configuration
  // has no such interface setting.
  bool getEndpointAddresses(uint8_t interfaceNumber, uint8_t alternateSetting, uint8_t* addresses, uint32_t capacity,
                            uint32_t* count) const;

 private:
  uint8_t _bytes[kMaxBytes] = {};
  uint32_t _length = 0;
};

class iUSBDevice;

class iUSBStream {
 public:
  // What the stream was opened as: a control stream (pipe 0), or a bulk or
  // interrupt pipe with its endpoint address and direction word.
  virtual tUSBStreamKind kind() const = 0;
  virtual uint32_t pipe() const = 0;
  virtual uint32_t direction() const = 0;
  // The device the stream belongs to.
  virtual iUSBDevice& device() = 0;
  // A buffer of `length` bytes, or one of length 0 (and a code) when none.
  virtual tUSBTransferBuffer allocateBuffer(uint32_t length, tStatus2& status) = 0;
  virtual void releaseBuffer(tUSBTransferBuffer& buffer, tStatus2& status) = 0;
  // Runs a control transfer; returns how many bytes moved. Only a control
  // stream runs one (another: kCodeBadValue).
  virtual uint32_t transfer(const tTransferParameterUSBControl& parameter, tStatus2& status) = 0;
  // The most bytes one transfer of a bulk pipe out of the host carries, as
  // the board answers it (0 is a pipe that carries nothing). Only such a
  // pipe has one (another: kCodeBadValue, 0).
  virtual uint32_t getBufferSize(tStatus2& status) = 0;
  // Runs a transfer on a bulk pipe out of the host, at most the buffer size;
  // returns how many bytes moved. Another stream, or more bytes than the
  // buffer size: kCodeBadValue, nothing sent.
  virtual uint32_t transfer(const tTransferParameterUSBBulk& parameter, tStatus2& status) = 0;

 protected:
  ~iUSBStream() = default;
};

class iUSBDevice {
 public:
  // Null (and a code) when the stream cannot be opened; kind must be 3.
  virtual iUSBStream* openStream(const tControlStreamParameterUSB& parameter, tStatus2& status) = 0;
  // A pipe stream: the direction word must be one of the two and agree with
  // the endpoint address's direction bit (an interrupt pipe is into the
  // host), else null with a code.
  virtual iUSBStream* openStream(const tBulkStreamParameterUSB& parameter, tStatus2& status) = 0;
  virtual iUSBStream* openStream(const tInterruptStreamParameterUSB& parameter, tStatus2& status) = 0;
  // Any stream of this device; null is nothing.
  virtual void closeStream(iUSBStream* stream, tStatus2& status) = 0;
  // The board end of the device's pipes: the Braid messages its bulk pipes
  // and the events its interrupt pipe carry travel over this link.
  virtual nVQBXL100::iBoardPeer& boardPeer() = 0;
  // Read from the board once and kept; null (and a code) when it cannot be.
  virtual const tUSBDeviceDescriptorProxy* getDeviceDescriptor(tStatus2& status) = 0;
  virtual void readStringDescriptor(uint8_t index, uint16_t language, tUSBStringDescriptorProxy& descriptor,
                                    tStatus2& status) = 0;
  // A u32 property of the device's node.
  virtual void setProperty(uint32_t key, uint32_t value, tStatus2& status) = 0;
  // Makes the alternate setting the interface's active one (the standard
  // set-interface request); a setting the device does not have is refused
  // with the device's code.
  virtual void setActiveInterfaceSetting(uint8_t interfaceNumber, uint8_t alternateSetting, tStatus2& status) = 0;
  // The active configuration, read from the board once and kept; null (and
  // a code) when it cannot be.
  virtual const tUSBConfigurationDescriptorProxy* getActiveConfiguration(tStatus2& status) = 0;

 protected:
  ~iUSBDevice() = default;
};

// The USB device object of a node of the tree; null when the node has none.
iUSBDevice* getUSBDevice(iDeviceTree& tree, uint32_t nodeId);

}  // namespace nVQYOQZ100

namespace nPlatformHarness {

// A USB device object for one node of the tree, over a board peer. While it
// lives, getUSBDevice answers it for the node.
class tUSBDeviceStandIn final : public nVQYOQZ100::iUSBDevice {
 public:
  tUSBDeviceStandIn(iDeviceTree& tree, uint32_t nodeId, nVQBXL100::iBoardPeer& peer);
  ~tUSBDeviceStandIn();
  tUSBDeviceStandIn(const tUSBDeviceStandIn&) = delete;
  tUSBDeviceStandIn& operator=(const tUSBDeviceStandIn&) = delete;

  nVQYOQZ100::iUSBStream* openStream(const nVQYOQZ100::tControlStreamParameterUSB& parameter,
                                     tStatus2& status) override;
  nVQYOQZ100::iUSBStream* openStream(const nVQYOQZ100::tBulkStreamParameterUSB& parameter,
                                     tStatus2& status) override;
  nVQYOQZ100::iUSBStream* openStream(const nVQYOQZ100::tInterruptStreamParameterUSB& parameter,
                                     tStatus2& status) override;
  void closeStream(nVQYOQZ100::iUSBStream* stream, tStatus2& status) override;
  nVQBXL100::iBoardPeer& boardPeer() override { return _peer; }
  const nVQYOQZ100::tUSBDeviceDescriptorProxy* getDeviceDescriptor(tStatus2& status) override;
  void readStringDescriptor(uint8_t index, uint16_t language, nVQYOQZ100::tUSBStringDescriptorProxy& descriptor,
                            tStatus2& status) override;
  void setProperty(uint32_t key, uint32_t value, tStatus2& status) override;
  void setActiveInterfaceSetting(uint8_t interfaceNumber, uint8_t alternateSetting, tStatus2& status) override;
  const nVQYOQZ100::tUSBConfigurationDescriptorProxy* getActiveConfiguration(tStatus2& status) override;

  // What tests check: streams open now, buffers handed out and not given
  // back.
  uint32_t openStreams() const { return _openStreams; }
  uint32_t outstandingBuffers() const { return _outstandingBuffers; }
  uint32_t buffersRequested() const { return _buffersRequested; }
  // The next buffer request fails (a platform out of memory).
  void failNextBuffer() { _failNextBuffer = true; }
  // Every stream open and close, in order: "open control 0", "open bulk
  // in 0x81", "close interrupt in 0x82", "open bulk out 0x03".
  const std::vector<std::string>& streamLog() const { return _streamLog; }
  void clearStreamLog() { _streamLog.clear(); }
  // The n-th stream opened from now on (1: the next), of any kind, fails
  // with the code; 0 clears.
  void failStreamOpen(uint32_t n, int32_t code) {
    _failOpenAt = n;
    _failOpenCode = code;
  }
  // Every device descriptor read fails with the code (0 clears).
  void failDeviceDescriptor(int32_t code) {
    _failDescriptorCode = code;
    _haveDescriptor = false;
  }

 private:
  class tStream;
  nVQYOQZ100::iUSBStream* openPipe(nVQYOQZ100::tUSBStreamKind kind, uint32_t direction, uint32_t pipe,
                                   tStatus2& status);
  static std::string describe(const nVQYOQZ100::iUSBStream& stream);
  // A new open stream, unless this open is the one scripted to fail or no
  // memory is left (null and the code).
  nVQYOQZ100::iUSBStream* makeStream(nVQYOQZ100::tUSBStreamKind kind, uint32_t direction, uint32_t pipe,
                                     uint8_t selector, tStatus2& status);
  iDeviceTree& _tree;
  uint32_t _nodeId;
  nVQBXL100::iBoardPeer& _peer;
  nVQYOQZ100::tUSBDeviceDescriptorProxy _descriptor;
  bool _haveDescriptor = false;
  nVQYOQZ100::tUSBConfigurationDescriptorProxy _configuration;
  bool _haveConfiguration = false;
  uint32_t _openStreams = 0;
  uint32_t _outstandingBuffers = 0;
  uint32_t _buffersRequested = 0;
  bool _failNextBuffer = false;
  std::vector<std::string> _streamLog;
  uint32_t _failOpenAt = 0;
  int32_t _failOpenCode = 0;
  int32_t _failDescriptorCode = 0;
};

}  // namespace nPlatformHarness
