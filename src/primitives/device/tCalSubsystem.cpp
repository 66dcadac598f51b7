#include "primitives/device/tCalSubsystem.h"

#include "primitives/beryl/tBerylTemperatureSensorPrimitive.h"
#include "primitives/device/tCalRegisterWriteAdaptor.h"
#include "primitives/device/tTesselDevice.h"
#include "braid/device/tBraidQTM3EEPROM.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/eeprom/tEduLAB_EEPROMContentMap.h"
#include "primitives/eeprom/tGarnetEEPROMContentMap.h"
#include "primitives/eeprom/tLintelQTM3EEPROM.h"
#include "primitives/eeprom/tOnyxEEPROMContentMap.h"
#include "primitives/eeprom/tQuartzEEPROMContentMap.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"
#include "primitives/eeprom/tUSBJasperEEPROMContentMap.h"
#include "primitives/jasper/tJasperADT75TemperatureSensorPrimitive.h"
#include "braid/device/tBraidCalPWMPrimitive.h"
#include "braid/device/tBraidQuartzAD7814TempSensorPrimitive.h"
#include "primitives/quartz/tQuartzAD7814TemperatureSensorPrimitive.h"

using namespace nVQTESSP100;

namespace {

constexpr const char* kSource = "tCalSubsystem";

tStorageProfile profileOf(const tProductCapsRecord& product, const tCalibrationBlock* calibration) {
  return storageProfileOf(product, calibration != nullptr ? &calibration->layout : nullptr);
}

uint32_t eepromKindOf(const tProductCapsRecord& product) {
  return product.eeprom != nullptr ? product.eeprom->kind : 0;
}

}  // namespace

// --- the shared parts ------------------------------------------------------------

tCalSubsystem::~tCalSubsystem() {
  // A family's destructor has run its own order; whatever is left (none on
  // a family that listed every part) goes facade first.
  teardown({tPart::kSensor, tPart::kPWM, tPart::kAdaptor, tPart::kFacade, tPart::kMap, tPart::kStorage});
}

void tCalSubsystem::outOfMemory(tStatus2& status) { setStatus(status, kErrOutOfMemory, kSource, __LINE__); }

void tCalSubsystem::deletePart(tPart part) {
  switch (part) {
    case tPart::kSensor:
      return deleteSlot(_sensor, "sensor");
    case tPart::kPWM:
      return deleteSlot(_pwm, "pwm");
    case tPart::kAdaptor:
      return deleteSlot(_adaptor, "adaptor");
    case tPart::kFacade:
      return deleteSlot(_facade, "facade");
    case tPart::kMap:
      return deleteSlot(_map, "map");
    case tPart::kStorage:
      return deleteSlot(_storage, "storage");
  }
}

void tCalSubsystem::teardown(std::initializer_list<tPart> order) {
  for (tPart part : order) deletePart(part);
}

void tCalSubsystem::buildFacade(tStatus2& status) {
  if (failed(status)) return;
  if (!hold(new tEEPROM(_map, _storage), _facade, status)) return;
  _facade->initialize(status);
}

tSST25SeriesFlashEEPROM* tCalSubsystem::holdFlash(const tCalBoardServices& board, const tStorageProfile& profile,
                                                  uint32_t simulated, iFlashCachingStrategy* strategy,
                                                  tStatus2& status) {
  tSST25SeriesFlashEEPROM* flash = nullptr;
  if (!hold(new tSST25SeriesFlashEEPROM(board.portHelper, profile, simulated, strategy, status), flash, status))
    return nullptr;
  _storage = flash;
  return flash;
}

bool tCalSubsystem::buildOnMap(iEEPROMContentMap* map, tBrdServices* brdServices, tStatus2& status) {
  if (!hold(map, _map, status)) return false;
  buildFacade(status);
  if (failed(status)) return false;
  return hold(new tCalRegisterWriteAdaptor(brdServices), _adaptor, status);
}

void tCalSubsystem::readOnce(tStatus2& status) {
  if (failed(status) || _sensor == nullptr) return;
  uint32_t dropped = 0;
  _sensor->read(&dropped, 1, status);
  ++_readings;
  if (failed(status)) deletePart(tPart::kSensor);
}

// --- Quartz and Jasper -----------------------------------------------------------

tQuartzCalSubsystem::tQuartzCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                                         const tCalBoardServices& board, uint32_t simulated, tStatus2& status)
    : tQuartzCalSubsystem(product, calibration, board, simulated, tSensorFamily::kQuartz, status) {}

tQuartzCalSubsystem::tQuartzCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                                         const tCalBoardServices& board, uint32_t simulated, tSensorFamily family,
                                         tStatus2& status) {
  if (failed(status)) return;
  if (product == nullptr || product->eeprom == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  const tStorageProfile profile = profileOf(*product, calibration);
  tSST25SeriesFlashEEPROM* flash = holdFlash(board, profile, simulated, &_strategy, status);
  if (flash == nullptr) return;
  _flash = flash;
  if (calibration == nullptr) return;
  flash->loadRegions(status);
  if (failed(status)) return;
  if (eepromKindOf(*product) != nEEPROMKind::kSerialFlash) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (!buildOnMap(new tQuartzEEPROMContentMap(flash, simulated, profile, status), board.brdServices, status)) return;

  const uint32_t kind = calibration->temperatureSensorKind;
  if (family == tSensorFamily::kQuartz) {
    if (kind != nTemperatureSensorKind::kAD7814) {
      setStatus(status, kErrNotAllowed, kSource, __LINE__);
      return;
    }
    if (!hold(new tQuartzAD7814TemperatureSensorPrimitive(board.quartz, simulated), _sensor, status)) return;
    if (simulated == 0) readOnce(status);
  } else {
    if (kind != nTemperatureSensorKind::kADT75) {
      setStatus(status, kErrNotAllowed, kSource, __LINE__);
      return;
    }
    hold(new tJasperADT75TemperatureSensorPrimitive(board.jasper), _sensor, status);
  }
}

tQuartzCalSubsystem::~tQuartzCalSubsystem() {
  teardown({tPart::kSensor, tPart::kAdaptor, tPart::kFacade, tPart::kMap, tPart::kStorage});
  _flash = nullptr;
}

// --- Beryl -------------------------------------------------------------------------

tBerylCalSubsystem::tBerylCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                                       const tCalBoardServices& board, uint32_t simulated, tStatus2& status) {
  if (failed(status)) return;
  if (product == nullptr || product->eeprom == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  const tStorageProfile profile = profileOf(*product, calibration);
  tSST25SeriesFlashEEPROM* flash = holdFlash(board, profile, simulated, &_strategy, status);
  if (flash == nullptr) return;
  if (calibration == nullptr) return;
  tBaseQTM3FlashEEPROM::ensureCalibrationCopies(*flash, profile, simulated, status);
  flash->loadRegions(status);
  if (failed(status)) return;
  if (eepromKindOf(*product) != nEEPROMKind::kSerialFlash) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (!buildOnMap(new tQuartzEEPROMContentMap(flash, simulated, profile, status), board.brdServices, status)) return;
  if (board.berylTemperature == nullptr) return;
  if (calibration->temperatureSensorKind != nTemperatureSensorKind::kAD7814) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (!hold(new tBerylTemperatureSensorPrimitive(board.berylTemperature, simulated), _sensor, status)) return;
  if (simulated == 0) readOnce(status);
}

tBerylCalSubsystem::~tBerylCalSubsystem() {
  teardown({tPart::kAdaptor, tPart::kFacade, tPart::kMap, tPart::kStorage, tPart::kSensor});
}

// --- Onyx --------------------------------------------------------------------------

tOnyxCalSubsystem::tOnyxCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                                     const tCalBoardServices& board, uint32_t simulated, tStatus2& status) {
  if (failed(status) || product == nullptr || product->eeprom == nullptr || calibration == nullptr) return;
  const tStorageProfile profile = profileOf(*product, calibration);
  tLintelQTM3EEPROM* store = nullptr;
  if (!hold(new tLintelQTM3EEPROM(board.portHelper, profile, simulated, status), store, status)) return;
  _storage = store;
  store->locateContent(status);
  if (failed(status)) return;
  if (eepromKindOf(*product) != nEEPROMKind::kBridgeEEPROM) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  buildOnMap(new tOnyxEEPROMContentMap(store, store, simulated, profile, status, 0), board.brdServices, status);
}

tOnyxCalSubsystem::~tOnyxCalSubsystem() { teardown({tPart::kAdaptor, tPart::kFacade, tPart::kMap, tPart::kStorage}); }

// --- Garnet ------------------------------------------------------------------------

tGarnetCalSubsystem::tGarnetCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                                         const tCalBoardServices& board, uint32_t simulated, tStatus2& status) {
  if (failed(status) || product == nullptr || product->eeprom == nullptr || calibration == nullptr) return;
  const tStorageProfile profile = profileOf(*product, calibration);
  tSST25SeriesFlashEEPROM* flash = holdFlash(board, profile, simulated, &_strategy, status);
  if (flash == nullptr) return;
  tBaseQTM3FlashEEPROM::ensureCalibrationCopies(*flash, profile, simulated, status);
  flash->loadRegions(status);
  if (failed(status)) return;
  if (eepromKindOf(*product) != nEEPROMKind::kGarnetFlash) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  buildOnMap(new tGarnetEEPROMContentMap(flash, simulated, profile, status), board.brdServices, status);
}

tGarnetCalSubsystem::~tGarnetCalSubsystem() {
  teardown({tPart::kAdaptor, tPart::kFacade, tPart::kMap, tPart::kStorage});
}

// --- USB boards --------------------------------------------------------------------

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
  teardown({tPart::kSensor, tPart::kPWM, tPart::kFacade, tPart::kMap, tPart::kStorage});
  _remote = nullptr;
}
