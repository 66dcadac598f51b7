/*
 * Builds the Onyx calibration storage in stages: the EEPROM store, its content location, then a
 * map that reads through the store. A failed stage ends construction.
 */
#include "primitives/onyx/tOnyxCalSubsystem.h"

#include "primitives/eeprom/tLintelQTM3EEPROM.h"
#include "primitives/eeprom/tOnyxEEPROMContentMap.h"

using namespace nVQTESSP100;

tOnyxCalSubsystem::tOnyxCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                                     const tCalBoardServices& board, uint32_t simulated, tStatus2& status) {
  // Missing records end construction without setting an error, which leaves a subsystem with no
  // storage.
  if (failed(status) || product == nullptr || product->eeprom == nullptr || calibration == nullptr) return;
  const tStorageProfile profile = profileOf(*product, calibration);
  auto* store = new tLintelQTM3EEPROM(board.portHelper, profile, simulated, status);
  if (!holdNew(_storage, store, status, kSource, __LINE__)) return;
  store->locateContent(status);
  if (failed(status)) return;
  if (!allowed(eepromKindOf(*product) == nEEPROMKind::kBridgeEEPROM, status, __LINE__)) return;
  buildOnMap(new tOnyxEEPROMContentMap(store, store, simulated, profile, status, 0), board.brdServices, status);
}

// The map holds a raw pointer to the store, so the storage goes last.
tOnyxCalSubsystem::~tOnyxCalSubsystem() { teardown({tComponent::kAdaptor, tComponent::kFacade, tComponent::kMap, tComponent::kStorage}); }
