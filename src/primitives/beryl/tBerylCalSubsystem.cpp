/*
 * Builds the calibration side of the board in stages, each resting on the one before: flash
 * storage, then the content map over it, then the temperature sensor. A missing calibration block
 * or sensor map ends the build early without an error, leaving what was built so far usable by
 * itself.
 */
#include "primitives/beryl/tBerylCalSubsystem.h"

#include "primitives/beryl/tBerylTemperatureSensorPrimitive.h"
#include "primitives/eeprom/tQuartzEEPROMContentMap.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"

using namespace nVQTESSP100;

tBerylCalSubsystem::tBerylCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                                       const tCalBoardServices& board, uint32_t simulated, tStatus2& status) {
  if (failed(status)) return;
  if (!allowed(product != nullptr && product->eeprom != nullptr, status, __LINE__)) return;
  const tStorageProfile profile = profileOf(*product, calibration);
  tSST25SeriesFlashEEPROM* flash = holdFlash(board, profile, simulated, &_strategy, status);
  if (flash == nullptr) return;
  // Without a calibration block only the flash is held. The code below may dereference calibration
  // because of this return.
  if (calibration == nullptr) return;
  // The calibration copies are seen to before the regions are loaded, so the load works on the
  // flash as this step leaves it.
  tBaseQTM3FlashEEPROM::ensureCalibrationCopies(*flash, profile, simulated, status);
  flash->loadRegions(status);
  if (failed(status)) return;
  if (!allowed(eepromKindOf(*product) == nEEPROMKind::kSerialFlash, status, __LINE__)) return;
  if (!buildOnMap(new tQuartzEEPROMContentMap(flash, simulated, profile, status), board.brdServices, status)) return;
  if (board.berylTemperature == nullptr) return;
  if (!allowed(calibration->temperatureSensorKind == nTemperatureSensorKind::kAD7814, status, __LINE__)) return;
  if (!holdNew(_sensor, new tBerylTemperatureSensorPrimitive(board.berylTemperature, simulated), status, kSource,
               __LINE__))
    return;
  if (simulated == 0) readOnce(status);
}

tBerylCalSubsystem::~tBerylCalSubsystem() {
  // The flash was given the address of _strategy, a member of this class that is destroyed before
  // the base's members. Tearing down in the body removes the storage while the strategy still
  // exists.
  teardown({tComponent::kAdaptor, tComponent::kFacade, tComponent::kMap, tComponent::kStorage, tComponent::kSensor});
}
