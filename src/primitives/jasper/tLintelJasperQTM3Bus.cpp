/*
 * Adds a second register map, the Jasper one, on the port window of the Quartz base. The
 * constructor can report failure only through status, so create() wraps it and passes ownership to
 * the caller.
 */
#include "primitives/jasper/tLintelJasperQTM3Bus.h"

#include "support/status.h"

tLintelJasperQTM3Bus::tLintelJasperQTM3Bus(uint32_t simulated, iPlatformDevice* platformDevice,
                                           const tQTM3DescriptorList& descriptors, const tGUID& deviceGuid,
                                           tStatus2& status)
    : tLintelQuartzQTM3Bus(simulated, platformDevice, descriptors, deviceGuid, status) {
  if (failed(status)) return;
  _jasper.reset(new tJasper(configPortWindow(), &status));
  // Covers a null result only; errors inside tJasper's constructor arrive through status.
  if (!_jasper) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

tLintelJasperQTM3Bus::~tLintelJasperQTM3Bus() {
  // Runs before the base destructor, so the Quartz part still exists while the map is reset and
  // deleted.
  if (_jasper) _jasper->reset(nullptr);
  _jasper.reset();
}

tModulePtr<tLintelJasperQTM3Bus> tLintelJasperQTM3Bus::create(uint32_t simulated, iPlatformDevice* platformDevice,
                                                              const tQTM3DescriptorList& descriptors,
                                                              const tGUID& deviceGuid, tStatus2& status) {
  if (failed(status)) return {};
  tModulePtr<tLintelJasperQTM3Bus> bus;
  holdNew(bus, new tLintelJasperQTM3Bus(simulated, platformDevice, descriptors, deviceGuid, status), status, kSource,
          __LINE__);
  return bus;
}
