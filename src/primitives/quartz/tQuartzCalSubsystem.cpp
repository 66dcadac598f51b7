/*
 * Builds the calibration chain from the storage upwards: the serial flash, the content map on it,
 * then the temperature sensor of the board's family. Both families share one constructor and part
 * ways at the sensor. Each step needs the one before, and a failure ends the construction with the
 * status set.
 */
#include "primitives/quartz/tQuartzCalSubsystem.h"

#include "primitives/eeprom/tQuartzEEPROMContentMap.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"
#include "primitives/jasper/tJasperADT75TemperatureSensorPrimitive.h"
#include "primitives/quartz/tQuartzAD7814TemperatureSensorPrimitive.h"

using namespace nVQTESSP100;

tQuartzCalSubsystem::tQuartzCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                                         const tCalBoardServices& board, uint32_t simulated, tStatus2& status)
    : tQuartzCalSubsystem(product, calibration, board, simulated, tSensorFamily::kQuartz, status) {}

tQuartzCalSubsystem::tQuartzCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                                         const tCalBoardServices& board, uint32_t simulated, tSensorFamily family,
                                         tStatus2& status) {
  if (failed(status)) return;
  if (!allowed(product != nullptr && product->eeprom != nullptr, status, __LINE__)) return;
  const tStorageProfile profile = profileOf(*product, calibration);
  tSST25SeriesFlashEEPROM* flash = holdFlash(board, profile, simulated, &_strategy, status);
  if (flash == nullptr) return;
  // A second, typed pointer to the flash for flash(); teardown() disposes of the storage, not this
  // pointer.
  _flash = flash;
  // Without a calibration block the object ends here with the flash alone, and that is no error.
  if (calibration == nullptr) return;
  flash->loadRegions(status);
  if (failed(status)) return;
  if (!allowed(eepromKindOf(*product) == nEEPROMKind::kSerialFlash, status, __LINE__)) return;
  if (!buildOnMap(new tQuartzEEPROMContentMap(flash, simulated, profile, status), board.brdServices, status)) return;

  const uint32_t kind = calibration->temperatureSensorKind;
  if (family == tSensorFamily::kQuartz) {
    if (!allowed(kind == nTemperatureSensorKind::kAD7814, status, __LINE__)) return;
    if (!holdNew(_sensor, new tQuartzAD7814TemperatureSensorPrimitive(board.quartz, simulated), status, kSource,
                 __LINE__))
      return;
    // A simulated Quartz board skips this first reading; the other family takes none here.
    if (simulated == 0) readOnce(status);
  } else {
    if (!allowed(kind == nTemperatureSensorKind::kADT75, status, __LINE__)) return;
    holdNew(_sensor, new tJasperADT75TemperatureSensorPrimitive(board.jasper), status, kSource, __LINE__);
  }
}

tQuartzCalSubsystem::~tQuartzCalSubsystem() {
  // Runs here, not in the base destructor, because the flash was given `_strategy`, a member of
  // this class that is gone by then. What was built last goes first.
  teardown({tComponent::kSensor, tComponent::kAdaptor, tComponent::kFacade, tComponent::kMap, tComponent::kStorage});
  _flash = nullptr;
}
