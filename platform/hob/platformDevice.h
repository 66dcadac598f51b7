// Platform layer stand-in: a board's platform device object, as the driver
// stack hands it to the module. It gives out the resource of the board's
// register window (BAR), answers a few queries about the device and
// connects the board's interrupt.
//
// Interrupts: the platform calls the service routine at device level; when
// it claims the interrupt, the platform queues the deferred routine, which
// runs at DISPATCH level.
#pragma once

#include <cstdint>

#include "kernel/poolTag.h"

class tStatus2;

// The resource of one register window.
class iBarResource {
 public:
  // The window's physical address. The module asks with (0, 1, 2).
  virtual uint64_t queryAddress(uint32_t index, uint32_t space, uint32_t what, tStatus2& status) = 0;

 protected:
  ~iBarResource() = default;
};

// True when the interrupt was the device's.
using tInterruptServiceRoutine = bool (*)(void* context);
using tInterruptDeferredRoutine = void (*)(void* context);

class iPlatformDevice {
 public:
  // Null when the device has no register window to give (or none is left).
  virtual iBarResource* acquireBarResource() = 0;
  virtual void releaseBarResource(iBarResource* resource, uint32_t flags) = 0;
  // A 32-bit property of the device by selector and argument.
  virtual uint32_t query(uint32_t selector, uint32_t argument) = 0;
  // 0 when connected; the platform's code otherwise. One connection at a time.
  virtual int32_t connectInterrupt(tInterruptServiceRoutine service, tInterruptDeferredRoutine deferred,
                                   void* context) = 0;
  virtual void disconnectInterrupt() = 0;

 protected:
  ~iPlatformDevice() = default;
};

// The query whose bit 25 says that every interrupt of the line is the
// board's (the line is not shared).
inline constexpr uint32_t kPlatformDeviceInterruptQuery = 0x10000;
inline constexpr uint32_t kPlatformDeviceInterruptUnshared = 1u << 25;

namespace nPlatformHarness {

// Each BAR resource handed out and not yet released is counted in the
// allocation harness under this tag (and can be made to fail there).
inline constexpr uint32_t kBarResourceTag = makePoolTag("PBar");

// A board's platform device for tests and tools.
class tPlatformDeviceStandIn final : public iPlatformDevice {
 public:
  explicit tPlatformDeviceStandIn(uint64_t physicalAddress = 0);
  ~tPlatformDeviceStandIn();
  tPlatformDeviceStandIn(const tPlatformDeviceStandIn&) = delete;
  tPlatformDeviceStandIn& operator=(const tPlatformDeviceStandIn&) = delete;

  iBarResource* acquireBarResource() override;
  void releaseBarResource(iBarResource* resource, uint32_t flags) override;
  uint32_t query(uint32_t selector, uint32_t argument) override;
  int32_t connectInterrupt(tInterruptServiceRoutine service, tInterruptDeferredRoutine deferred,
                           void* context) override;
  void disconnectInterrupt() override;

  // Test scripting.
  void setPhysicalAddress(uint64_t address) { _physicalAddress = address; }
  uint64_t physicalAddress() const { return _physicalAddress; }
  // The device gives no BAR resource at all.
  void setBarAvailable(bool available) { _barAvailable = available; }
  // The address query reports this code (0: answers).
  void failAddressQuery(int32_t code) { _addressQueryCode = code; }
  void setQueryAnswer(uint32_t selector, uint32_t value);
  int32_t barResourcesHeld() const { return _held; }
  uint32_t addressQueries() const { return _addressQueries; }
  bool interruptConnected() const { return _service != nullptr; }

  // Raises the interrupt: the service routine at device level, then, when
  // it claimed, the deferred routine at DISPATCH level. Returns whether it
  // was claimed; false when nothing is connected.
  bool fireInterrupt();

 private:
  class tResource;
  uint64_t _physicalAddress;
  bool _barAvailable = true;
  int32_t _addressQueryCode = 0;
  int32_t _held = 0;
  uint32_t _addressQueries = 0;
  uint32_t _querySelectors[8] = {};
  uint32_t _queryValues[8] = {};
  uint32_t _queryCount = 0;
  tInterruptServiceRoutine _service = nullptr;
  tInterruptDeferredRoutine _deferred = nullptr;
  void* _context = nullptr;
  tResource* _resource;
};

}  // namespace nPlatformHarness
