/*
 * Builds the calibration parts of a USB board in order of dependence: the remote EEPROM, the
 * content map on top of it, the facade, then the optional PWM and temperature sensor. A failure
 * ends the constructor early with the error in the status. The destructor takes the parts down in
 * reverse order.
 */
#include "braid/device/tBraidTesselCalSubsystem.h"

#include "braid/device/tBraidCalPWMPrimitive.h"
#include "braid/device/tBraidQTM3EEPROM.h"
#include "braid/device/tBraidQuartzAD7814TempSensorPrimitive.h"
#include "primitives/device/tTesselDevice.h"
#include "primitives/eeprom/tEduLAB_EEPROMContentMap.h"
#include "primitives/eeprom/tOnyxEEPROMContentMap.h"
#include "primitives/eeprom/tUSBJasperEEPROMContentMap.h"

using namespace nVQTESSP100;

tBraidTesselCalSubsystem::tBraidTesselCalSubsystem(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                                                   const tProductCapsRecord* product,
                                                   const tTesselDeviceContext* context,
                                                   const tCalibrationBlock* calibration, uint32_t maxRequestPayload,
                                                   uint32_t maxReplyPayload, tStatus2& status) {
  if (failed(status)) return;
  if (!allowed(product != nullptr && product->eeprom != nullptr, status, __LINE__)) return;
  const uint32_t simulated = context != nullptr ? context->simulated : 0;
  const tStorageProfile profile = profileOf(*product, calibration);
  auto* remote = new tBraidQTM3EEPROM(transport, pool, profile, simulated, maxRequestPayload, maxReplyPayload, status);
  if (!holdNew(_storage, remote, status, kSource, __LINE__)) return;
  // A second, non-owning pointer to the store that _storage holds; it keeps the concrete type and
  // is valid only as long as that slot is filled.
  _remote = remote;
  // The image must be in the cache and located before a map is built on the store.
  _remote->locateContent(status);
  if (failed(status)) return;
  switch (eepromKindOf(*product)) {
    case nEEPROMKind::kBridgeEEPROM:
      if (!holdNew(_map, new tOnyxEEPROMContentMap(_remote, _remote, simulated, profile, status, 1), status, kSource,
                   __LINE__))
        return;
      break;
    case nEEPROMKind::kStudentDevice:
      if (!holdNew(_map, new tEduLAB_EEPROMContentMap(_remote, _remote, simulated, profile, status), status, kSource,
                   __LINE__))
        return;
      break;
    case nEEPROMKind::kUSBJasper:
      if (!holdNew(_map, new tUSBJasperEEPROMContentMap(_remote, _remote, simulated, profile, status), status,
                   kSource, __LINE__))
        return;
      break;
    // Without a map for this kind the facade cannot be built, so construction stops here; the
    // store stays in its slot until the destructor runs.
    default: {
      setStatus(status, kErrNotAllowed, kSource, __LINE__);
      return;
    }
  }
  buildFacade(status);
  if (failed(status)) return;
  if (product->studentBlock == nullptr) {
    if (!holdNew(_pwm, new tBraidCalPWMPrimitive(transport, pool, status), status, kSource, __LINE__)) return;
  }
  if (product->familyIs("qrtz") || product->familyIs("jspr")) {
    tBraidQuartzAD7814TempSensorPrimitive* sensor = new tBraidQuartzAD7814TempSensorPrimitive(transport);
    // The sensor refuses to read without a reserver, so it is attached before the sensor is put
    // into its slot.
    if (sensor != nullptr) sensor->attachReserver(pool, status);
    holdNew(_sensor, sensor, status, kSource, __LINE__);
  }
}

tBraidTesselCalSubsystem::~tBraidTesselCalSubsystem() {
  teardown({tComponent::kSensor});
  // The PWM has its own slot in this class, so it is removed between the two teardown calls to
  // keep the reverse order of construction.
  deleteSlot(_pwm, "pwm");
  teardown({tComponent::kFacade, tComponent::kMap, tComponent::kStorage});
  _remote = nullptr;
}
