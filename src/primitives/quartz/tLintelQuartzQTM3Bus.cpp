/*
 * Stacks three layers, each built on the one below: the QTM3 bus, a register window taken through
 * its port helper, and the board map that uses the window as its bus holder. Destruction runs the
 * other way.
 */
#include "primitives/quartz/tLintelQuartzQTM3Bus.h"

#include "support/status.h"

tLintelQuartzQTM3Bus::tLintelQuartzQTM3Bus(uint32_t simulated, iPlatformDevice* platformDevice,
                                           const tQTM3DescriptorList& descriptors, const tGUID& deviceGuid,
                                           tStatus2& status)
    : _qtm3(simulated, platformDevice, descriptors, deviceGuid, status) {
  if (failed(status)) return;
  _window.reset(new tConfigPortRegisterWindow(_qtm3.configPortHelper(), simulated, status));
  if (!_window) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  // A window that was built but reports an error is dropped at once, so no map is ever put over
  // it.
  if (failed(status)) {
    _window.reset();
    return;
  }
  _quartz.reset(new tQuartz(_window.get(), &status));
  if (!_quartz) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

tLintelQuartzQTM3Bus::~tLintelQuartzQTM3Bus() {
  // The map goes before the window it points to; the QTM3 bus, a direct member, is destroyed after
  // this body, so its port helper is still there when the window gives the port back.
  if (_quartz) _quartz->reset(nullptr);
  _quartz.reset();
  _window.reset();
}

tModulePtr<tLintelQuartzQTM3Bus> tLintelQuartzQTM3Bus::create(uint32_t simulated, iPlatformDevice* platformDevice,
                                                              const tQTM3DescriptorList& descriptors,
                                                              const tGUID& deviceGuid, tStatus2& status) {
  if (failed(status)) return {};
  tModulePtr<tLintelQuartzQTM3Bus> bus;
  holdNew(bus, new tLintelQuartzQTM3Bus(simulated, platformDevice, descriptors, deviceGuid, status), status, kSource,
          __LINE__);
  return bus;
}
