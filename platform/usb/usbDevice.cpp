/*
 * Models a USB device over a board peer: descriptor parsing, a lookup from tree node to device,
 * and the streams a device opens. A device registers itself on construction, so getUSBDevice can
 * find it until its destructor runs. The openStream overloads check their parameters and end in
 * makeStream, which allocates the stream; transfers then go through the owning device to the peer.
 * Streams hold a reference to their device and update its counters, so they must be closed while
 * it still exists. Failures are reported through the status, and most calls do nothing when it is
 * already fatal.
 */
#include "usb/usbDevice.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "hob/memory.h"

namespace nVQYOQZ100 {
namespace {

constexpr const char* kSource = "usb/usbDevice";
constexpr int32_t kCodeBadValue = -50005;
constexpr int32_t kCodeMissingObject = -50004;
constexpr int32_t kCodeNoMemory = -52000;
constexpr int32_t kCodeDeviceIoError = -50401;

void raise(tStatus2& status, int32_t code, uint32_t line) { status.setCode(code, kUsbComponent, kSource, line); }

struct tAttachment {
  iDeviceTree* tree;
  uint32_t nodeId;
  iUSBDevice* device;
};

// The lock and the list are function-local statics, built on first use, so a device constructed
// during static initialisation elsewhere still finds them ready. Hold this lock around each use of
// attachments().
std::mutex& attachmentLock() {
  static std::mutex lock;
  return lock;
}
std::vector<tAttachment>& attachments() {
  static std::vector<tAttachment> list;
  return list;
}

}  // namespace

// Fields are zeroed before the checks, so a refused parse leaves no values from an earlier one.
// Eighteen bytes are required because the last field is read from offset 17.
bool tUSBDeviceDescriptorProxy::parse(const uint8_t* bytes, uint32_t length) {
  std::memset(_fields, 0, sizeof _fields);
  if (bytes == nullptr || length < 18 || bytes[0] < 18 || bytes[1] != nVQBXL100::kUsbDescriptorDevice) return false;
  // Two-byte fields arrive low byte first: 0x34 0x12 becomes 0x1234.
  auto le16 = [bytes](int at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
  _fields[0] = le16(2);
  _fields[1] = bytes[4];
  _fields[2] = bytes[5];
  _fields[3] = bytes[6];
  _fields[4] = bytes[7];
  _fields[5] = le16(8);
  _fields[6] = le16(10);
  _fields[7] = le16(12);
  _fields[8] = bytes[14];
  _fields[9] = bytes[15];
  _fields[10] = bytes[16];
  _fields[11] = bytes[17];
  return true;
}

void tUSBStringDescriptorProxy::parse(const uint8_t* bytes, uint32_t length) {
  _size = 0;
  if (bytes == nullptr || length < 2 || bytes[1] != nVQBXL100::kUsbDescriptorString) return;
  // The descriptor's own length byte, but never past what arrived.
  uint32_t declared = bytes[0];
  // With a length byte of 10 but only 6 bytes received, declared becomes 6 and 4 bytes of text are
  // kept. As the length byte is at most 255, the text is at most 253 bytes and fits _text.
  if (declared > length) declared = length;
  if (declared < 2) return;
  _size = declared - 2;
  std::memcpy(_text, bytes + 2, _size);
}

// The length is cleared first and set only after the whole walk succeeds, so after a refusal
// getEndpointAddresses sees an empty configuration.
bool tUSBConfigurationDescriptorProxy::parse(const uint8_t* bytes, uint32_t length) {
  _length = 0;
  if (bytes == nullptr || length < 9 || bytes[0] < 9 || bytes[1] != nVQBXL100::kUsbDescriptorConfiguration) return false;
  const uint32_t total = static_cast<uint32_t>(bytes[2] | bytes[3] << 8);
  // The total must cover the header itself, lie within what arrived and fit _bytes, since it later
  // sets the size of the copy.
  if (total < bytes[0] || total > length || total > kMaxBytes) return false;
  // Every descriptor inside must be whole: a length byte of at least two
  // that does not reach past the total.
  for (uint32_t at = 0; at < total;) {
    const uint32_t size = bytes[at];
    // A zero size would keep the loop in place for ever. Because at is below total, the
    // subtraction cannot wrap, and the walk ends exactly on total. getEndpointAddresses relies on
    // this when it steps by the stored length bytes without checking them again.
    if (size < 2 || size > total - at) return false;
    at += size;
  }
  std::memcpy(_bytes, bytes, total);
  _length = total;
  return true;
}

// Walks the stored descriptors in order, treating endpoints as belonging to the interface
// descriptor before them. An interface setting without endpoints still returns true, with a count
// of 0.
bool tUSBConfigurationDescriptorProxy::getEndpointAddresses(uint8_t interfaceNumber, uint8_t alternateSetting,
                                                            uint8_t* addresses, uint32_t capacity,
                                                            uint32_t* count) const {
  *count = 0;
  bool found = false;
  bool inside = false;  // the descriptors after the wanted interface's, up to the next interface
  for (uint32_t at = 0; at < _length; at += _bytes[at]) {
    const uint8_t* d = _bytes + at;
    if (d[1] == nVQBXL100::kUsbDescriptorInterface) {
      // Recomputed at each interface descriptor, so another interface or another alternate setting
      // of the same one ends the collection.
      inside = d[0] >= 4 && d[2] == interfaceNumber && d[3] == alternateSetting;
      found = found || inside;
    } else if (inside && d[1] == nVQBXL100::kUsbDescriptorEndpoint && d[0] >= 3) {
      // The count goes on past the capacity: with two endpoints and a capacity of 1, one address
      // is written and the count is 2. Callers must compare the two before reading the array; a
      // null array just counts.
      if (*count < capacity && addresses != nullptr) addresses[*count] = d[2];
      ++*count;
    }
  }
  return found;
}

// The earliest registration wins, so a second device on the same node stays hidden until the first
// is destroyed.
iUSBDevice* getUSBDevice(iDeviceTree& tree, uint32_t nodeId) {
  std::lock_guard<std::mutex> guard(attachmentLock());
  for (const tAttachment& a : attachments())
    if (a.tree == &tree && a.nodeId == nodeId) return a.device;
  return nullptr;
}

}  // namespace nVQYOQZ100

namespace nPlatformHarness {

using namespace nVQYOQZ100;

class tUSBDeviceStandIn::tStream final : public iUSBStream {
 public:
  tStream(tUSBDeviceStandIn& device, tUSBStreamKind kind, uint32_t direction, uint32_t pipe, uint8_t selector)
      : _device(device), _selector(selector), _kind(kind), _direction(direction), _pipe(pipe) {}

  tUSBStreamKind kind() const override { return _kind; }
  uint32_t pipe() const override { return _pipe; }
  uint32_t direction() const override { return _direction; }
  iUSBDevice& device() override { return _device; }

  tUSBTransferBuffer allocateBuffer(uint32_t length, tStatus2& status) override {
    tUSBTransferBuffer buffer;
    if (status.isFatal()) return buffer;
    // Counted before the checks, so refused requests show in buffersRequested too; only a call
    // with an already fatal status is left out.
    ++_device._buffersRequested;
    if (length == 0 || length > 0xFFFF) {
      raise(status, kCodeBadValue, __LINE__);
      return buffer;
    }
    // The scripted failure is used up here, after the length check, so a request with a bad length
    // does not consume it.
    if (_device._failNextBuffer) {
      _device._failNextBuffer = false;
      raise(status, kCodeNoMemory, __LINE__);
      return buffer;
    }
    buffer.data = static_cast<uint8_t*>(_memNewUsingCRT(length, kMemNonPaged));
    if (buffer.data == nullptr) {
      raise(status, kCodeNoMemory, __LINE__);
      return buffer;
    }
    std::memset(buffer.data, 0, length);
    buffer.length = length;
    ++_device._outstandingBuffers;
    return buffer;
  }

  // Ignores the status, so buffers can be given back on an error path. Resetting the caller's
  // buffer makes a second release of the same variable a no-op and keeps the outstanding count
  // right.
  void releaseBuffer(tUSBTransferBuffer& buffer, tStatus2&) override {
    if (buffer.data == nullptr) return;
    _memDelete(buffer.data);
    buffer = tUSBTransferBuffer{};
    --_device._outstandingBuffers;
  }

  uint32_t transfer(const tTransferParameterUSBControl& parameter, tStatus2& status) override {
    if (status.isFatal()) return 0;
    // The setup packet's length field has 16 bits, so a longer request is refused rather than cut
    // short by the cast below.
    if (_kind != tUSBStreamKind::kControl || parameter.length > 0xFFFF || (parameter.length != 0 && parameter.buffer == nullptr)) {
      raise(status, kCodeBadValue, __LINE__);
      return 0;
    }
    nVQBXL100::tUsbSetupPacket setup;
    setup.requestType = parameter.requestType;
    setup.request = parameter.request;
    setup.value = parameter.value;
    setup.index = parameter.index;
    setup.length = static_cast<uint16_t>(parameter.length);
    uint32_t moved = 0;
    int32_t code = _device._peer.controlTransfer(setup, parameter.buffer, &moved);
    if (code != 0) raise(status, code, __LINE__);
    return moved;
  }

  // Asks the board on each call and refreshes the stored size, which the bulk transfer then uses
  // as its limit.
  uint32_t getBufferSize(tStatus2& status) override {
    if (status.isFatal()) return 0;
    if (!isBulkOut()) return raise(status, kCodeBadValue, __LINE__), 0;
    uint32_t size = 0;
    const int32_t code = _device._peer.bulkOutSize(static_cast<uint8_t>(_pipe), &size);
    if (code != 0) return raise(status, code, __LINE__), 0;
    _bufferSize = size;
    _bufferSizeKnown = true;
    return size;
  }

  uint32_t transfer(const tTransferParameterUSBBulk& parameter, tStatus2& status) override {
    if (status.isFatal()) return 0;
    if (!isBulkOut() || (parameter.length != 0 && parameter.buffer == nullptr))
      return raise(status, kCodeBadValue, __LINE__), 0;
    // The board's answer bounds every transfer, so a caller cannot send a
    // transfer longer than the pipe takes; it is asked once per stream, not
    // once per chunk.
    const uint32_t size = _bufferSizeKnown ? _bufferSize : getBufferSize(status);
    // A size of 0 can mean a failed query or a pipe that carries nothing; the status tells them
    // apart.
    if (status.isFatal()) return 0;
    if (parameter.length > size) return raise(status, kCodeBadValue, __LINE__), 0;
    const int32_t code = _device._peer.bulkOut(static_cast<uint8_t>(_pipe), parameter.buffer, parameter.length);
    if (code != 0) return raise(status, code, __LINE__), 0;
    return parameter.length;
  }

  uint8_t selector() const { return _selector; }

 private:
  bool isBulkOut() const { return _kind == tUSBStreamKind::kBulk && _direction == kPipeOutOfHost; }

  tUSBDeviceStandIn& _device;
  uint8_t _selector;
  tUSBStreamKind _kind;
  uint32_t _direction;
  uint32_t _pipe;
  // The board's last answer to the buffer-size query.
  uint32_t _bufferSize = 0;
  bool _bufferSizeKnown = false;
};

tUSBDeviceStandIn::tUSBDeviceStandIn(iDeviceTree& tree, uint32_t nodeId, nVQBXL100::iBoardPeer& peer)
    : _tree(tree), _nodeId(nodeId), _peer(peer) {
  std::lock_guard<std::mutex> guard(nVQYOQZ100::attachmentLock());
  // The list holds a plain pointer to this object, which is why the device is not copyable and the
  // destructor must take the entry out.
  nVQYOQZ100::attachments().push_back({&tree, nodeId, this});
}

tUSBDeviceStandIn::~tUSBDeviceStandIn() {
  std::lock_guard<std::mutex> guard(nVQYOQZ100::attachmentLock());
  auto& list = nVQYOQZ100::attachments();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->device == this) {
      list.erase(it);
      break;
    }
  }
}

iUSBStream* tUSBDeviceStandIn::openStream(const tControlStreamParameterUSB& parameter, tStatus2& status) {
  if (status.isFatal()) return nullptr;
  if (parameter.kind != kControlStreamKind) {
    raise(status, kCodeBadValue, __LINE__);
    return nullptr;
  }
  return makeStream(tUSBStreamKind::kControl, 0, 0, parameter.selector, status);
}

iUSBStream* tUSBDeviceStandIn::openStream(const tBulkStreamParameterUSB& parameter, tStatus2& status) {
  return openPipe(tUSBStreamKind::kBulk, parameter.direction, parameter.pipe, status);
}

iUSBStream* tUSBDeviceStandIn::openStream(const tInterruptStreamParameterUSB& parameter, tStatus2& status) {
  // Events only ever come into the host.
  if (!status.isFatal() && parameter.direction != kPipeIntoHost) {
    raise(status, kCodeBadValue, __LINE__);
    return nullptr;
  }
  return openPipe(tUSBStreamKind::kInterrupt, parameter.direction, parameter.pipe, status);
}

iUSBStream* tUSBDeviceStandIn::openPipe(tUSBStreamKind kind, uint32_t direction, uint32_t pipe, tStatus2& status) {
  if (status.isFatal()) return nullptr;
  // The endpoint address must name a pipe other than endpoint 0, in the
  // direction the word asks for.
  const bool into = direction == kPipeIntoHost;
  // Direction 2 with pipe 0x81 passes: the low four bits give endpoint 1 and bit 7 says into the
  // host. Pipe 0x81 with direction 1 is refused because the two disagree, and 0x80 because it
  // names endpoint 0.
  if ((direction != kPipeIntoHost && direction != kPipeOutOfHost) || pipe > 0xFF || (pipe & 0x0F) == 0 ||
      ((pipe & kEndpointDirectionIn) != 0) != into) {
    raise(status, kCodeBadValue, __LINE__);
    return nullptr;
  }
  return makeStream(kind, direction, pipe, 0, status);
}

iUSBStream* tUSBDeviceStandIn::makeStream(tUSBStreamKind kind, uint32_t direction, uint32_t pipe, uint8_t selector,
                                          tStatus2& status) {
  // Counts down to the scripted failure: set to 2, the first open lowers it to 1 and proceeds, the
  // second reaches 0 and fails, and later opens succeed again. Opens refused for bad parameters do
  // not get here and are not counted.
  if (_failOpenAt != 0 && --_failOpenAt == 0) {
    raise(status, _failOpenCode, __LINE__);
    return nullptr;
  }
  void* block = _memNewUsingCRT(sizeof(tStream), kMemNonPaged);
  if (block == nullptr) {
    raise(status, kCodeNoMemory, __LINE__);
    return nullptr;
  }
  ++_openStreams;
  // Built in place in the block from _memNewUsingCRT, so closeStream has to run the destructor by
  // hand and return the block with _memDelete; a plain delete would not match.
  tStream* stream = ::new (block) tStream(*this, kind, direction, pipe, selector);
  _streamLog.push_back("open " + describe(*stream));
  return stream;
}

// Tests compare this text, so its format is part of the contract. The cast for a control stream
// relies on makeStream being the source of the stream.
std::string tUSBDeviceStandIn::describe(const iUSBStream& stream) {
  if (stream.kind() == tUSBStreamKind::kControl) return "control " + std::to_string(static_cast<const tStream&>(stream).selector());
  char pipe[8];
  // openPipe limits the address to 0xFF, so the text is four characters, such as 0x81, and fits
  // with its terminator.
  std::snprintf(pipe, sizeof pipe, "0x%02X", static_cast<unsigned>(stream.pipe()));
  return std::string(stream.kind() == tUSBStreamKind::kBulk ? "bulk " : "interrupt ") +
         (stream.direction() == kPipeIntoHost ? "in " : "out ") + pipe;
}

// Does not look for an earlier fatal status, so cleanup after an error still frees the stream.
void tUSBDeviceStandIn::closeStream(iUSBStream* stream, tStatus2& status) {
  if (stream == nullptr) return;
  // Another device's stream is not this one's to free.
  if (&stream->device() != this) return raise(status, kCodeBadValue, __LINE__);
  tStream* own = static_cast<tStream*>(stream);
  // Logged before the destructor runs, because describe reads the stream.
  _streamLog.push_back("close " + describe(*own));
  own->~tStream();
  _memDelete(own);
  --_openStreams;
}

const tUSBDeviceDescriptorProxy* tUSBDeviceStandIn::getDeviceDescriptor(tStatus2& status) {
  if (status.isFatal()) return nullptr;
  if (_failDescriptorCode != 0) {
    raise(status, _failDescriptorCode, __LINE__);
    return nullptr;
  }
  if (_haveDescriptor) return &_descriptor;
  uint8_t bytes[64];
  uint32_t length = 0;
  int32_t code = _peer.getDescriptor(nVQBXL100::kUsbDescriptorDevice, 0, 0, bytes, sizeof bytes, &length);
  if (code != 0) {
    raise(status, code, __LINE__);
    return nullptr;
  }
  // A failed parse leaves _haveDescriptor false, so the next call asks the board again.
  if (!_descriptor.parse(bytes, length)) {
    raise(status, kCodeDeviceIoError, __LINE__);
    return nullptr;
  }
  _haveDescriptor = true;
  return &_descriptor;
}

void tUSBDeviceStandIn::readStringDescriptor(uint8_t index, uint16_t language, tUSBStringDescriptorProxy& descriptor,
                                             tStatus2& status) {
  // Empties the caller's descriptor first, so text from an earlier read does not survive a
  // failure.
  descriptor.parse(nullptr, 0);
  if (status.isFatal()) return;
  uint8_t bytes[256];
  uint32_t length = 0;
  int32_t code = _peer.getDescriptor(nVQBXL100::kUsbDescriptorString, index, language, bytes, sizeof bytes, &length);
  if (code != 0) return raise(status, code, __LINE__);
  descriptor.parse(bytes, length);
}

void tUSBDeviceStandIn::setProperty(uint32_t key, uint32_t value, tStatus2& status) {
  if (status.isFatal()) return;
  iDevice* node = _tree.findNode(_nodeId);
  if (node == nullptr) return raise(status, kCodeMissingObject, __LINE__);
  int32_t code = 0;
  node->setU32Property(key, value, code);
  if (code != 0) raise(status, code, __LINE__);
}

const tUSBConfigurationDescriptorProxy* tUSBDeviceStandIn::getActiveConfiguration(tStatus2& status) {
  if (status.isFatal()) return nullptr;
  if (_haveConfiguration) return &_configuration;
  uint8_t bytes[tUSBConfigurationDescriptorProxy::kMaxBytes];
  uint32_t length = 0;
  int32_t code = _peer.getDescriptor(nVQBXL100::kUsbDescriptorConfiguration, 0, 0, bytes, sizeof bytes, &length);
  if (code != 0) {
    raise(status, code, __LINE__);
    return nullptr;
  }
  // The reported length is checked against the local buffer first, since parse takes it as the
  // bound for its reads.
  if (length > sizeof bytes || !_configuration.parse(bytes, length)) {
    raise(status, kCodeDeviceIoError, __LINE__);
    return nullptr;
  }
  _haveConfiguration = true;
  return &_configuration;
}

void tUSBDeviceStandIn::setActiveInterfaceSetting(uint8_t interfaceNumber, uint8_t alternateSetting,
                                                  tStatus2& status) {
  if (status.isFatal()) return;
  nVQBXL100::tUsbSetupPacket setup;
  setup.requestType = nVQBXL100::kUsbStandardInterfaceRequest;
  setup.request = nVQBXL100::kUsbSetInterface;
  // The request carries the alternate setting in value and the interface number in index, with no
  // data buffer.
  setup.value = alternateSetting;
  setup.index = interfaceNumber;
  uint32_t moved = 0;
  int32_t code = _peer.controlTransfer(setup, nullptr, &moved);
  if (code != 0) raise(status, code, __LINE__);
}

}  // namespace nPlatformHarness
