/*
 * Carries out each access on the attached memory at its own width and then appends it to a log,
 * which outlives a detach.
 */
#include "tracingWindow.h"

namespace nSim {

bool tTracingWindow::attach(volatile void* base, size_t bytes) {
  // Any earlier range is released first, so after a failed attach the window is detached.
  detach();
  if (!nPlatformHarness::registerSimulatedRegisterWindow(base, bytes, this)) return false;
  _base = static_cast<volatile uint8_t*>(base);
  return true;
}

void tTracingWindow::detach() {
  // Makes a repeated detach, or one in the destructor without an attach, do nothing.
  if (_base == nullptr) return;
  nPlatformHarness::unregisterSimulatedRegisterWindow(this);
  _base = nullptr;
}

std::vector<tTracingWindow::tAccess> tTracingWindow::log() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _log;
}

uint64_t tTracingWindow::readRegister(uint32_t offset, uint32_t width) {
  volatile uint8_t* at = _base + offset;
  uint64_t value = 0;
  switch (width) {
    case 1: value = *at; break;
    case 2: value = *reinterpret_cast<volatile uint16_t*>(at); break;
    case 4: value = *reinterpret_cast<volatile uint32_t*>(at); break;
    default: value = *reinterpret_cast<volatile uint64_t*>(at); break;
  }
  // The lock guards the log alone. The memory access comes before it, so log order may differ from
  // access order between threads.
  std::lock_guard<std::mutex> guard(_lock);
  _log.push_back({false, offset, width, value});
  return value;
}

void tTracingWindow::writeRegister(uint32_t offset, uint32_t width, uint64_t value) {
  volatile uint8_t* at = _base + offset;
  switch (width) {
    case 1: *at = static_cast<uint8_t>(value); break;
    case 2: *reinterpret_cast<volatile uint16_t*>(at) = static_cast<uint16_t>(value); break;
    case 4: *reinterpret_cast<volatile uint32_t*>(at) = static_cast<uint32_t>(value); break;
    default: *reinterpret_cast<volatile uint64_t*>(at) = value; break;
  }
  std::lock_guard<std::mutex> guard(_lock);
  // The value is logged as passed in: a one-byte write of 0x1FF stores 0xFF but logs 0x1FF.
  _log.push_back({true, offset, width, value});
}

}  // namespace nSim
