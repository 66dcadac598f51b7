/*
 * Turns single-byte accesses inside a port's address window into SPI transactions for the device
 * attached to that port. windowRegisterWritten decodes where the window lies and hooks its offsets
 * in the register window. Each hooked access then finds its port, checks the mode and builds
 * command, format and address from the port's registers. Those are taken from the read plane, so a
 * written setting counts only once it shows there.
 */
#include "spiEngineModel.h"

namespace nSim {

namespace {

constexpr uint32_t kDeviceOffsets = 0xE0;
constexpr uint32_t kModeRegister = 0x400 + 0x114;
constexpr uint32_t kPortRegisters = 0x580;
constexpr uint32_t kSpiMode = 4;
constexpr uint32_t kWindowEnabled = 0x80;

// Keeps the low bits: 0x12345 cut to 16 bits is 0x2345. From 32 bits up the address passes whole,
// as a 32-bit shift would be undefined.
uint32_t cut(uint32_t address, uint32_t bits) { return bits >= 32 ? address : address & ((1u << bits) - 1); }

}  // namespace

tSpiEngineModel::tSpiEngineModel(tSimRegisterWindow& window) : _window(window) {}

void tSpiEngineModel::attachSpiDevice(uint8_t port, iSpiDevice* device) {
  if (port < kPorts) _devices[port] = device;
}

void tSpiEngineModel::windowRegisterWritten(uint8_t port, uint32_t value) {
  if (port >= kPorts) return;
  const uint32_t exponent = value & 31;
  const uint64_t start = value & 0xFFFFFF00u;
  const uint64_t size = uint64_t{1} << exponent;
  // For example, 0x0001008C is enabled with exponent 12: 4096 bytes from 0x10000. The sum is
  // 64-bit, so a high start cannot wrap past the size check.
  if ((value & kWindowEnabled) == 0 || exponent < 8 || start + size > _window.size()) {
    // Size 0 marks the port closed, and portAt skips it.
    _start[port] = _size[port] = 0;
    return;
  }
  _start[port] = static_cast<uint32_t>(start);
  _size[port] = static_cast<uint32_t>(size);
  hook(_start[port], _size[port]);
}

// The hooks capture this object and are not removed, so it must outlive accesses to the window.
void tSpiEngineModel::hook(uint32_t start, uint32_t size) {
  // Hooks stay once placed; an offset outside every window behaves as the
  // plain register window again.
  for (uint32_t offset = start; offset < start + size; ++offset) {
    if (!_hooked.insert(offset).second) continue;
    _window.onRead(offset, [this](tSimRegisterWindow& w, uint32_t at, uint32_t width) { return read(w, at, width); });
    _window.onWrite(offset, [this](tSimRegisterWindow& w, uint32_t at, uint32_t width, uint64_t value) {
      write(w, at, width, value);
    });
  }
}

// Where windows overlap, the lowest port wins; -1 means no window holds the offset.
int tSpiEngineModel::portAt(uint32_t offset) const {
  for (uint8_t p = 0; p < kPorts; ++p) {
    if (_size[p] != 0 && offset >= _start[p] && offset - _start[p] < _size[p]) return p;
  }
  return -1;
}

uint32_t tSpiEngineModel::portRegister(uint8_t port, uint32_t index) const {
  return static_cast<uint32_t>(_window.readValue(kPortRegisters + 16 * port + 4 * index, 4));
}

// Each port has four bits of the mode register: port 1 uses bits 4-7.
bool tSpiEngineModel::inSpiMode(uint8_t port) const {
  return ((_window.readValue(kModeRegister, 4) >> (4 * port)) & 0xF) == kSpiMode;
}

uint64_t tSpiEngineModel::read(tSimRegisterWindow& window, uint32_t offset, uint32_t width) {
  const int port = portAt(offset);
  if (port < 0) return window.readValue(offset, width);
  const auto p = static_cast<uint8_t>(port);
  if (width != 1 || !inSpiMode(p)) {
    ++_refused;
    return ~uint64_t{0};
  }
  const uint32_t format = portRegister(p, 1);
  tSpiTransaction t;
  t.port = p;
  t.write = false;
  // The read opcode sits in bits 16-23 of this register, the write opcode in bits 0-7.
  t.command = static_cast<uint8_t>(portRegister(p, 3) >> 16);
  t.addressBits = (format >> 16) & 0x3F;
  t.dataBits = (format >> 24) & 0x7F;
  t.format = format;
  // The device offset is added before the cut: 0x1000 plus byte 0x20 of the window gives 0x1020.
  t.address = cut(static_cast<uint32_t>(window.readValue(kDeviceOffsets + 4 * p, 4)) + (offset - _start[p]),
                  t.addressBits);
  // A port with no device reads 0xFF, and the transaction is still logged.
  t.reply = _devices[p] != nullptr ? _devices[p]->transact(t) : 0xFF;
  _log.push_back(t);
  return t.reply;
}

void tSpiEngineModel::write(tSimRegisterWindow& window, uint32_t offset, uint32_t width, uint64_t value) {
  const int port = portAt(offset);
  // Nothing to do outside the windows: the register window stored the value before it ran this
  // hook.
  if (port < 0) return;
  const auto p = static_cast<uint8_t>(port);
  if (width != 1 || !inSpiMode(p)) {
    ++_refused;
    return;
  }
  const uint32_t format = portRegister(p, 2);
  tSpiTransaction t;
  t.port = p;
  t.write = true;
  t.command = static_cast<uint8_t>(portRegister(p, 3));
  t.addressBits = (format >> 16) & 0x3F;
  t.dataBits = (format >> 24) & 0x7F;
  t.format = format;
  t.address = cut(static_cast<uint32_t>(window.readValue(kDeviceOffsets + 4 * p, 4)) + (offset - _start[p]),
                  t.addressBits);
  t.data = static_cast<uint8_t>(value);
  if (_devices[p] != nullptr) _devices[p]->transact(t);
  _log.push_back(t);
}

}  // namespace nSim
