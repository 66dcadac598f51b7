/*
 * Takes register accesses in place of memory and serves them from two byte planes, one for reads
 * and one for writes. readRegister and writeRegister are the bus side: they log the access and run
 * the hook set for its offset. The other methods are the test side, which sets up planes and hooks
 * and inspects the log. A recursive mutex guards all of this, since a hook runs with the lock held
 * and may call back into the window.
 */
#include "simRegisterWindow.h"

#include <cstdio>
#include <cstdlib>

namespace nSim {

tSimRegisterWindow::tSimRegisterWindow(size_t size)
    : _size(size), _mapped(new uint8_t[size == 0 ? 1 : size]()), _readPlane(size), _writePlane(size) {
  _registered = nPlatformHarness::registerSimulatedRegisterWindow(_mapped.get(), _size, this);
  if (!_registered) {
    // A window that does not take its accesses would let the module write
    // plain memory and every test of it pass for the wrong reason.
    std::fprintf(stderr, "sim: register window of %zu bytes could not be registered\n", size);
    std::abort();
  }
}

tSimRegisterWindow::~tSimRegisterWindow() {
  // Runs before the members are destroyed, so the range is withdrawn while planes and hooks still
  // exist.
  if (_registered) nPlatformHarness::unregisterSimulatedRegisterWindow(this);
}

// Little-endian: bytes 0x34, 0x12 at width 2 give 0x1234. Bytes past the end of the plane count as
// 0.
uint64_t tSimRegisterWindow::load(const std::vector<uint8_t>& plane, uint32_t offset, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < width && offset + i < plane.size(); ++i) value |= uint64_t{plane[offset + i]} << (8 * i);
  return value;
}

// The reverse of load; bytes that fall past the end of the plane are dropped.
void tSimRegisterWindow::store(std::vector<uint8_t>& plane, uint32_t offset, uint32_t width, uint64_t value) {
  for (uint32_t i = 0; i < width && offset + i < plane.size(); ++i) {
    plane[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void tSimRegisterWindow::setReadValue(uint32_t offset, uint32_t width, uint64_t value) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  store(_readPlane, offset, width, value);
}

// Goes straight to the plane, with no hook and no log entry, so a read hook can call it without
// starting itself again.
uint64_t tSimRegisterWindow::readValue(uint32_t offset, uint32_t width) const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return load(_readPlane, offset, width);
}

uint64_t tSimRegisterWindow::writtenValue(uint32_t offset, uint32_t width) const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return load(_writePlane, offset, width);
}

void tSimRegisterWindow::setStrobe(uint32_t offset) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _strobes.insert(offset);
}

void tSimRegisterWindow::setEcho(uint32_t offset) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _echoes.insert(offset);
}

void tSimRegisterWindow::setEchoAll(bool on) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _echoAll = on;
}

// One hook per offset: a later call replaces the earlier hook.
void tSimRegisterWindow::onRead(uint32_t offset, tReadHook hook) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _readHooks[offset] = std::move(hook);
}

void tSimRegisterWindow::onWrite(uint32_t offset, tWriteHook hook) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _writeHooks[offset] = std::move(hook);
}

std::vector<tSimRegisterWindow::tAccess> tSimRegisterWindow::log() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _log;
}

std::vector<tSimRegisterWindow::tAccess> tSimRegisterWindow::writes() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  std::vector<tAccess> out;
  for (const tAccess& access : _log) {
    if (access.write) out.push_back(access);
  }
  return out;
}

// Matches the starting offset only: a 4-byte write at 0x10 is not found at 0x12.
std::vector<uint64_t> tSimRegisterWindow::writesAt(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  std::vector<uint64_t> out;
  for (const tAccess& access : _log) {
    if (access.write && access.offset == offset) out.push_back(access.value);
  }
  return out;
}

size_t tSimRegisterWindow::readsAt(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  size_t count = 0;
  for (const tAccess& access : _log) count += !access.write && access.offset == offset;
  return count;
}

size_t tSimRegisterWindow::accessCount() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _log.size();
}

void tSimRegisterWindow::clearLog() {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _log.clear();
}

uint64_t tSimRegisterWindow::readRegister(uint32_t offset, uint32_t width) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  uint64_t value;
  // Hooks are also found by starting offset alone, so an access that merely overlaps a hooked
  // offset does not run its hook.
  auto hook = _readHooks.find(offset);
  if (hook != _readHooks.end()) {
    tReadHook run = hook->second;  // the hook may replace itself
    value = run(*this, offset, width);
  } else {
    value = load(_readPlane, offset, width);
  }
  // Cuts a hook's value to the access width, so all ones at width 1 become 0xFF. Width 8 is left
  // out because a shift by 64 is undefined.
  if (width < 8) value &= (uint64_t{1} << (8 * width)) - 1;
  _log.push_back({false, offset, width, value});
  return value;
}

void tSimRegisterWindow::writeRegister(uint32_t offset, uint32_t width, uint64_t value) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  // Logged before the hook runs, so accesses the hook itself makes through the register calls come
  // later in the log.
  _log.push_back({true, offset, width, value});
  // A strobe wins over an echo: neither plane changes, but the hook below still runs.
  if (_strobes.count(offset) == 0) {
    store(_writePlane, offset, width, value);
    if (_echoAll || _echoes.count(offset) != 0) store(_readPlane, offset, width, value);
  }
  auto hook = _writeHooks.find(offset);
  if (hook != _writeHooks.end()) {
    // Run from a copy, as in readRegister, because the hook may replace its own map entry.
    tWriteHook run = hook->second;
    run(*this, offset, width, value);
  }
}

}  // namespace nSim
