#include "braid/device/tBraidTesselCalSubsystem.h"

#include "braid/device/tBraidCalPWMPrimitive.h"
#include "braid/device/tBraidQTM3EEPROM.h"
#include "braid/device/tBraidQuartzAD7814TempSensorPrimitive.h"
#include "primitives/device/tTesselDevice.h"
#include "primitives/eeprom/tEduLAB_EEPROMContentMap.h"
#include "primitives/eeprom/tOnyxEEPROMContentMap.h"
#include "primitives/eeprom/tUSBJasperEEPROMContentMap.h"

using namespace nVQTESSP100;

namespace {

constexpr const char* kSource = kCalSubsystemSource;

}  // namespace

tBraidTesselCalSubsystem::tBraidTesselCalSubsystem(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                                                   const tProductCapsRecord* product,
                                                   const tTesselDeviceContext* context,
                                                   const tCalibrationBlock* calibration, uint32_t maxRequestPayload,
                                                   uint32_t maxReplyPayload, tStatus2& status) {
  if (failed(status)) return;
  if (product == nullptr || product->eeprom == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  const uint32_t simulated = context != nullptr ? context->simulated : 0;
  const tStorageProfile profile = profileOf(*product, calibration);
  if (!hold(new tBraidQTM3EEPROM(transport, pool, profile, simulated, maxRequestPayload, maxReplyPayload, status),
            _remote, status))
    return;
  _storage = _remote;
  _remote->locateContent(status);
  if (failed(status)) return;
  switch (eepromKindOf(*product)) {
    case nEEPROMKind::kBridgeEEPROM:
      if (!hold(new tOnyxEEPROMContentMap(_remote, _remote, simulated, profile, status, 1), _map, status)) return;
      break;
    case nEEPROMKind::kStudentDevice:
      if (!hold(new tEduLAB_EEPROMContentMap(_remote, _remote, simulated, profile, status), _map, status)) return;
      break;
    case nEEPROMKind::kUSBJasper:
      if (!hold(new tUSBJasperEEPROMContentMap(_remote, _remote, simulated, profile, status), _map, status)) return;
      break;
    default: {
      setStatus(status, kErrNotAllowed, kSource, __LINE__);
      return;
    }
  }
  buildFacade(status);
  if (failed(status)) return;
  if (product->studentBlock == nullptr) {
    if (!hold(new tBraidCalPWMPrimitive(transport, pool, status), _pwm, status)) return;
  }
  if (product->familyIs("qrtz") || product->familyIs("jspr")) {
    tBraidQuartzAD7814TempSensorPrimitive* sensor = new tBraidQuartzAD7814TempSensorPrimitive(transport);
    if (sensor != nullptr) sensor->attachReserver(pool, status);
    hold(sensor, _sensor, status);
  }
}

tBraidTesselCalSubsystem::~tBraidTesselCalSubsystem() {
  teardown({tComponent::kSensor});
  deleteSlot(_pwm, "pwm");
  teardown({tComponent::kFacade, tComponent::kMap, tComponent::kStorage});
  _remote = nullptr;
}
