/*
 * Builds the calibration storage for one board in layers, the serial flash with its caching
 * strategy first and the content map on top, and takes the layers down again in the destructor.
 */
#include "primitives/garnet/tGarnetCalSubsystem.h"

#include "primitives/eeprom/tGarnetEEPROMContentMap.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"

using namespace nVQTESSP100;

tGarnetCalSubsystem::tGarnetCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                                         const tCalBoardServices& board, uint32_t simulated, tStatus2& status) {
  if (failed(status) || product == nullptr || product->eeprom == nullptr || calibration == nullptr) return;
  const tStorageProfile profile = profileOf(*product, calibration);
  tSST25SeriesFlashEEPROM* flash = holdFlash(board, profile, simulated, &_strategy, status);
  if (flash == nullptr) return;
  tBaseQTM3FlashEEPROM::ensureCalibrationCopies(*flash, profile, simulated, status);
  flash->loadRegions(status);
  if (failed(status)) return;
  // The flash is already held and its regions loaded by now; a product of another EEPROM kind gets
  // no map on top.
  if (!allowed(eepromKindOf(*product) == nEEPROMKind::kGarnetFlash, status, __LINE__)) return;
  buildOnMap(new tGarnetEEPROMContentMap(flash, simulated, profile, status), board.brdServices, status);
}

tGarnetCalSubsystem::~tGarnetCalSubsystem() {
  // Storage is named last because the map was built on the flash. This body runs before _strategy
  // is destroyed, whose address the flash was given.
  teardown({tComponent::kAdaptor, tComponent::kFacade, tComponent::kMap, tComponent::kStorage});
}
