/*
 * Simulates a board's device object: it lends out one register window resource, answers scripted
 * queries and delivers an interrupt to the connected routines. Acquire and release pass the same
 * resource object back and forth and move a held count, which must be zero again before the device
 * is destroyed. Values set beforehand by the test decide what the address query, the property
 * query and the acquire call answer.
 */
#include "hob/platformDevice.h"

#include "harness/faults.h"
#include "kernel/spinlock.h"
#include "status/tStatus2.h"

namespace nPlatformHarness {

class tPlatformDeviceStandIn::tResource final : public iBarResource {
 public:
  explicit tResource(tPlatformDeviceStandIn& device) : _device(device) {}
  uint64_t queryAddress(uint32_t index, uint32_t space, uint32_t what, tStatus2& status) override {
    // Counted before the status check, so a query made with an already fatal status counts too.
    ++_device._addressQueries;
    if (status.isFatal()) return 0;
    if (index != 0 || space != 1 || what != 2) {
      status.setCode(-50003, "vqhob", "platformDevice", __LINE__);
      return 0;
    }
    // A positive code is reported and the address still returned; a negative one returns 0.
    if (_device._addressQueryCode != 0) {
      status.setCode(_device._addressQueryCode, "vqhob", "platformDevice", __LINE__);
      if (_device._addressQueryCode < 0) return 0;
    }
    return _device._physicalAddress;
  }

 private:
  tPlatformDeviceStandIn& _device;
};

tPlatformDeviceStandIn::tPlatformDeviceStandIn(uint64_t physicalAddress)
    : _physicalAddress(physicalAddress), _resource(new tResource(*this)) {}

tPlatformDeviceStandIn::~tPlatformDeviceStandIn() {
  // A resource still held when its device goes is the driver's leak.
  if (_held != 0) bugCheck("platform device destroyed while its BAR resource is held");
  delete _resource;
}

iBarResource* tPlatformDeviceStandIn::acquireBarResource() {
  if (!_barAvailable) return nullptr;
  // Tested before anything is counted, so an injected failure leaves nothing to release.
  if (tAllocationFaults::shouldFail(kBarResourceTag)) return nullptr;
  tAllocationFaults::noteAllocated(kBarResourceTag);
  ++_held;
  return _resource;
}

void tPlatformDeviceStandIn::releaseBarResource(iBarResource* resource, uint32_t) {
  // Stops a foreign pointer or a surplus release before the held count could drop below zero.
  if (resource != _resource || _held == 0) bugCheck("BAR resource released that was not acquired");
  --_held;
  tAllocationFaults::noteFreed(kBarResourceTag);
}

void tPlatformDeviceStandIn::setQueryAnswer(uint32_t selector, uint32_t value) {
  for (uint32_t k = 0; k < _queryCount; ++k) {
    // A known selector is overwritten in place, so only a new one takes one of the eight slots.
    if (_querySelectors[k] == selector) {
      _queryValues[k] = value;
      return;
    }
  }
  if (_queryCount == 8) bugCheck("too many scripted platform device queries");
  _querySelectors[_queryCount] = selector;
  _queryValues[_queryCount++] = value;
}

uint32_t tPlatformDeviceStandIn::query(uint32_t selector, uint32_t) {
  for (uint32_t k = 0; k < _queryCount; ++k) {
    if (_querySelectors[k] == selector) return _queryValues[k];
  }
  return 0;
}

int32_t tPlatformDeviceStandIn::connectInterrupt(tInterruptServiceRoutine service, tInterruptDeferredRoutine deferred,
                                                 void* context) {
  if (service == nullptr || deferred == nullptr) return -50004;
  // The service pointer doubles as the connected flag. Both routines were checked above, so the
  // interrupt path calls them without further null tests.
  if (_service != nullptr) return -50150;
  _service = service;
  _deferred = deferred;
  _context = context;
  return 0;
}

void tPlatformDeviceStandIn::disconnectInterrupt() {
  _service = nullptr;
  _deferred = nullptr;
  _context = nullptr;
}

bool tPlatformDeviceStandIn::fireInterrupt() {
  if (_service == nullptr) return false;
  KIRQL caller;
  KeRaiseIrql(DEVICE_LEVEL, &caller);
  bool claimed = _service(_context);
  // Lowering must not raise the level: from PASSIVE the deferred routine runs at DISPATCH, while a
  // caller already above DISPATCH keeps its own level.
  KeLowerIrql(DISPATCH_LEVEL > caller ? DISPATCH_LEVEL : caller);
  if (claimed) _deferred(_context);
  KeLowerIrql(caller);
  return claimed;
}

}  // namespace nPlatformHarness
