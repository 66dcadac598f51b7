/*
 * Hands out the bridge's configuration ports and carves their memory windows from one shared page
 * table. The constructor saves port 0's registers, sizes the table and builds the register maps;
 * the destructor undoes this and writes the saved registers back. A user calls acquirePort, then
 * mapWindow, and gives them back in the opposite order with unmapWindow and releasePort; calls out
 * of that order end in kErrNotAllowed. These operations take the mutex, since they share the port
 * slots, the page table and the bridge registers.
 */
#include "qtm3/bridge/tConfigPortHelper.h"

#include "hob/memory.h"
#include "regmaps/qtm3/tLintelConfigPort.h"
#include "regmaps/qtm3/tLintelConfigPortBitBanging.h"
#include "regmaps/qtm3/tLintelConfigPortFPGA.h"
#include "regmaps/qtm3/tLintelConfigPortI2C.h"
#include "regmaps/qtm3/tLintelConfigPortParallel.h"
#include "regmaps/qtm3/tLintelConfigPortSPI.h"
#include "support/status.h"

using namespace nConfigPort;

namespace {

constexpr const char* kSource = "tConfigPortHelper";

// The presence field of port p in block register 0x108 (bit 8p + 2) and its
// mode field in 0x114 (bits 4p .. 4p + 3).
constexpr uint32_t presenceField(uint32_t port) { return 6 * port + 3; }
// Both helpers return field indices, not bit positions: port 1 gives presence field 9 for bit 10,
// and mode field 2 for bits 4 to 7.
constexpr uint32_t modeField(uint32_t port) { return port + 1; }

template <class T>
T* newZeroed(uint64_t count) {
  // An empty request still allocates one element, so a null result means only that memory ran out.
  // The zeroed block matters: a zero page is free, and a zeroed port slot has no objects yet.
  if (count == 0) count = 1;
  auto* block = static_cast<T*>(_memNewUsingCRT(sizeof(T) * count, kMemNonPaged | kMemZeroed));
  return block;
}

template <class T>
void deleteObject(T*& object) {
  // The owner deletes the object on leaving the scope, by which time the caller's pointer is
  // already null.
  tModulePtr<T> owner(object);
  object = nullptr;
}

}  // namespace

tConfigPortHelper::tConfigPortHelper(volatile uint8_t* windowBase, const tBridgeBlock* bridge, uint32_t qtm3Offset,
                                     tStatus2& status)
    : _windowBase(windowBase), _bridge(bridge), _areaStart(kAreaStart), _areaEnd(qtm3Offset) {
  if (failed(status)) return;
  if (windowBase == nullptr || bridge == nullptr || bridge->base == nullptr) {
    // Without a bridge the destructor must touch no register; it tests this pointer.
    _bridge = nullptr;
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Taken before any port is built, so that the destructor can put back what was found here.
  for (uint32_t k = 0; k < 4; ++k) _savedPort0[k] = bridgeRead(kPortRegisters + 4 * k);

  // The start is rounded up and the end down to whole pages. An end of 0x20080 becomes 0x20000,
  // which leaves 0x1B000 / 256 = 432 pages. An end at or below the start gives no pages instead of
  // a wrapped count.
  _areaStart = (_areaStart + kPageBytes - 1) & ~(kPageBytes - 1);
  _areaEnd &= ~(kPageBytes - 1);
  _pageCount = _areaEnd > _areaStart ? (_areaEnd - _areaStart) / kPageBytes : 0;
  _pages = newZeroed<uint32_t>(_pageCount);
  if (_pages == nullptr) {
    _pageCount = 0;
    setStatus(status, kErrOutOfMemory, kAllocatorSource, kAllocatorLine);
    return;
  }

  _blockBus.reset(new tMemoryMappedRegisterBus(windowBase + kBlockBase, kBlockSize, kBlockReadBack, &status));
  if (!_blockBus) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _blockMap.reset(new tLintelConfigPort(_blockBus.get(), &status));
  if (!_blockMap) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;

  _reportedPortCount = bridgeRead(kPortCount) >> 24;
  uint32_t ports = _reportedPortCount < kMaxPorts ? _reportedPortCount : kMaxPorts;
  _ports = newZeroed<tPort>(ports);
  if (_ports == nullptr) {
    setStatus(status, kErrOutOfMemory, kAllocatorSource, kAllocatorLine);
    return;
  }
  // Set before the ports are built, so that the destructor also visits a port whose construction
  // stopped halfway.
  _portCount = ports;
  for (uint32_t p = 0; p < _portCount; ++p) {
    if (!buildPort(p, status)) return;
  }

  _mutex.create(status);
}

bool tConfigPortHelper::buildPort(uint32_t port, tStatus2& status) {
  bridgeWrite(kDeviceOffsets + 4 * port, 0);
  tPort& slot = _ports[port];
  slot.acquired = 0;
  slot.window = nullptr;
  volatile uint8_t* registers = _windowBase + kPortRegisters + kPortRegisterBytes * port;
  tModulePtr<tMemoryMappedRegisterBus> bus;
  if (!holdNew(bus, new tMemoryMappedRegisterBus(registers, kPortRegisterBytes, 0, &status), status, kSource, __LINE__))
    return false;
  slot.bus = bus.release();

  // Each map is kept as soon as it exists, so that the destructor takes
  // down whatever a failure left.
  auto build = [&](auto*& member, auto* created) {
    member = created;
    if (created == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return !failed(status);
  };
  // The && chain stops at the first map that fails, so no later map is created on an errored
  // status.
  return build(slot.bitBanging, new tLintelConfigPortBitBanging(slot.bus, &status)) &&
         build(slot.spi, new tLintelConfigPortSPI(slot.bus, &status)) &&
         build(slot.parallel, new tLintelConfigPortParallel(slot.bus, &status)) &&
         build(slot.i2c, new tLintelConfigPortI2C(slot.bus, &status)) &&
         build(slot.fpga, new tLintelConfigPortFPGA(slot.bus, &status));
}

void tConfigPortHelper::destroyPort(tPort& port) {
  // The maps were built on the bus, so the bus goes last.
  deleteObject(port.fpga);
  deleteObject(port.i2c);
  deleteObject(port.parallel);
  deleteObject(port.spi);
  deleteObject(port.bitBanging);
  deleteObject(port.bus);
}

tConfigPortHelper::~tConfigPortHelper() {
  _mutex.destroy();
  for (uint32_t p = _portCount; p-- > 0;) {
    tPort& port = _ports[p];
    if (port.window != nullptr) {
      deleteObject(port.window);
      if (_bridge != nullptr) bridgeWrite(kDeviceOffsets + 4 * p, 0);
    }
    destroyPort(port);
  }
  _memDelete(_ports);
  _ports = nullptr;
  _portCount = 0;
  // The block map uses the block bus and must go first.
  _blockMap.reset();
  _blockBus.reset();
  _memDelete(_pages);
  _pages = nullptr;
  if (_bridge != nullptr) {
    for (uint32_t k = 0; k < 4; ++k) bridgeWrite(kPortRegisters + 4 * k, _savedPort0[k]);
    _bridge = nullptr;
  }
}

// These lookups take no lock and do not ask whether the port is acquired. They return null for a
// port at or beyond _portCount.
tLintelConfigPortBitBanging* tConfigPortHelper::bitBanging(uint8_t port) const {
  return portInRange(port) ? _ports[port].bitBanging : nullptr;
}
tLintelConfigPortSPI* tConfigPortHelper::spi(uint8_t port) const {
  return portInRange(port) ? _ports[port].spi : nullptr;
}
tLintelConfigPortParallel* tConfigPortHelper::parallel(uint8_t port) const {
  return portInRange(port) ? _ports[port].parallel : nullptr;
}
tLintelConfigPortI2C* tConfigPortHelper::i2c(uint8_t port) const {
  return portInRange(port) ? _ports[port].i2c : nullptr;
}
tLintelConfigPortFPGA* tConfigPortHelper::fpga(uint8_t port) const {
  return portInRange(port) ? _ports[port].fpga : nullptr;
}

tLintelConfigPortSPI* tConfigPortHelper::acquirePort(uint8_t port, tStatus2& status) {
  if (failed(status)) return nullptr;
  tKernelMutexLock lock(_mutex);
  // The order of the tests matters: the range check guards each use of the slot, and the presence
  // register is read only when the cheaper tests have passed.
  if (!portInRange(port) || _ports[port].acquired != 0 || !_blockMap || _ports[port].spi == nullptr ||
      _blockMap->reg108.readField(presenceField(port), &status) == 0 || failed(status)) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  _blockMap->reg114.writeField(modeField(port), kSpiMode, &status, false);
  _blockBus->readBack(&status);
  if (failed(status)) return nullptr;
  // Marked only after the mode write and the read-back left no error, so a failed attempt leaves
  // the port free to be acquired.
  _ports[port].acquired = 1;
  return _ports[port].spi;
}

void tConfigPortHelper::releasePort(uint8_t port, tStatus2& status) {
  if (failed(status)) return;
  tKernelMutexLock lock(_mutex);
  // A port with a mapped window cannot be released, or its pages would belong to a port nobody
  // holds.
  if (!portInRange(port) || _ports[port].acquired == 0 || _ports[port].window != nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  _ports[port].acquired = 0;
}

iRegisterBus* tConfigPortHelper::mapWindow(uint8_t port, uint32_t size, tStatus2& status, uint32_t lowestOffset) {
  if (failed(status)) return nullptr;
  tKernelMutexLock lock(_mutex);
  if (!portInRange(port) || _ports[port].acquired == 0 || _ports[port].window != nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  // In 64 bits: a size above 2^31 needs 2^32 bytes, more than the area has.
  uint32_t exponent = 8;
  while ((uint64_t{1} << exponent) < size) ++exponent;
  const uint64_t windowBytes = uint64_t{1} << exponent;
  const uint64_t pagesNeeded = windowBytes / kPageBytes;

  uint64_t first = 0;
  // Rounded up to a whole page: 0x5180 in an area from 0x5000 gives page 2, offset 0x5200.
  if (lowestOffset > _areaStart) first = (uint64_t{lowestOffset} - _areaStart + kPageBytes - 1) / kPageBytes;
  // A window never reaches the last page of the area.
  uint64_t found = UINT64_MAX;
  // Also keeps the unsigned subtraction in the loop bound from wrapping.
  if (pagesNeeded < _pageCount) {
    for (uint64_t i = first; i < _pageCount - pagesNeeded; ++i) {
      bool free = true;
      for (uint64_t k = 0; k < pagesNeeded && free; ++k) free = _pages[i + k] == 0;
      if (free) {
        found = i;
        break;
      }
    }
  }
  if (found == UINT64_MAX) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }

  const uint32_t offset = _areaStart + static_cast<uint32_t>(found) * kPageBytes;
  const uint32_t windowRegister = kWindowRegisters + 4 * port;
  // Page-aligned offsets leave the low byte free for the exponent and the enable bit. Offset
  // 0x5200 with exponent 10 is written as 0x528A.
  bridgeWrite(windowRegister, (offset & 0xFFFFFF80u) | (exponent & 31) | kWindowEnabled);
  if ((bridgeRead(windowRegister) & kWindowEnabled) == 0) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  tModulePtr<tMemoryMappedRegisterBus> window;
  if (!holdNew(window, new tMemoryMappedRegisterBus(_windowBase + offset, windowBytes, 0, &status), status, kSource,
               __LINE__))
    return nullptr;
  // The pages are marked only once the window object exists, so an earlier failure leaves the
  // table unchanged. The slot keeps ownership of the returned bus; unmapWindow deletes it.
  for (uint64_t k = 0; k < pagesNeeded; ++k) _pages[found + k] = 1;
  _ports[port].window = window.release();
  return _ports[port].window;
}

void tConfigPortHelper::unmapWindow(uint8_t port, tStatus2& status) {
  if (failed(status)) return;
  tKernelMutexLock lock(_mutex);
  if (!portInRange(port) || _ports[port].acquired == 0 || _ports[port].window == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  const uint32_t value = bridgeRead(kWindowRegisters + 4 * port);
  const uint32_t exponent = value & 31;
  const uint32_t start = value & 0xFFFFFF00u;
  // The register is the bridge's word for where the window is: it must name
  // whole pages inside the area before any page is freed by it.
  if ((value & kWindowEnabled) == 0 || exponent < 8 || start < _areaStart) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  // From 0x528A come start 0x5200 and exponent 10, hence pages 2 up to but not including 6. An end
  // equal to _pageCount is refused because mapWindow never gives out the last page.
  const uint64_t firstPage = (uint64_t{start} - _areaStart) / kPageBytes;
  const uint64_t endPage = firstPage + (uint64_t{1} << exponent) / kPageBytes;
  if (firstPage >= _pageCount || endPage >= _pageCount) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  bridgeWrite(kDeviceOffsets + 4 * port, 0);
  deleteObject(_ports[port].window);
  for (uint64_t page = firstPage; page < endPage; ++page) {
    // A page already free means the table and the register disagree, and freeing stops there.
    if (_pages[page] == 0) {
      setStatus(status, kErrNotAllowed, kSource, __LINE__);
      return;
    }
    _pages[page] = 0;
  }
}

void tConfigPortHelper::writeWindowRegister(uint32_t deviceOffset, tStatus2& status) {
  if (failed(status)) return;
  tKernelMutexLock lock(_mutex);
  // Serves port 0 alone, and only offsets that are multiples of 256: 0x1200 is accepted, 0x1210 is
  // not.
  if (!portInRange(0) || _ports[0].acquired == 0 || _ports[0].window == nullptr || (deviceOffset & 0xFF) != 0 ||
      (bridgeRead(kWindowRegisters) & kWindowEnabled) == 0) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  bridgeWrite(kDeviceOffsets, deviceOffset);
}
