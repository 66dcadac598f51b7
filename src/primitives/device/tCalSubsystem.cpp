/*
 * Holds the steps the board families share to build and take down their calibration parts. The
 * slots fill from the bottom up: storage first, then the map, then the facade, which gets raw
 * pointers to both and so has to be deleted before them. buildOnMap stops at the first failure,
 * and what is already in a slot stays there until a teardown.
 */
#include "primitives/device/tCalSubsystem.h"

#include "primitives/device/iTemperatureSensorPrimitive.h"
#include "primitives/device/tCalRegisterWriteAdaptor.h"
#include "primitives/eeprom/iEEPROMContentMap.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"

using namespace nVQTESSP100;

tCalSubsystem::tCalSubsystem() = default;

tCalSubsystem::~tCalSubsystem() {
  // A family's destructor has run its own order; whatever is left (none on
  // a family that listed every part) goes facade first.
  teardown({tComponent::kSensor, tComponent::kAdaptor, tComponent::kFacade, tComponent::kMap, tComponent::kStorage});
}

tStorageProfile tCalSubsystem::profileOf(const tProductCapsRecord& product, const tCalibrationBlock* calibration) {
  return storageProfileOf(product, calibration != nullptr ? &calibration->layout : nullptr);
}

bool tCalSubsystem::allowed(bool condition, tStatus2& status, uint32_t line) {
  if (!condition) setStatus(status, kErrNotAllowed, kSource, line);
  return condition;
}

// 0 stands for no EEPROM record and equals none of the kinds in nEEPROMKind.
uint32_t tCalSubsystem::eepromKindOf(const tProductCapsRecord& product) {
  return product.eeprom != nullptr ? product.eeprom->kind : 0;
}

// An empty slot is skipped without telling the observer, so naming a component twice does no harm.
void tCalSubsystem::deleteComponent(tComponent component) {
  switch (component) {
    case tComponent::kSensor:
      return deleteSlot(_sensor, "sensor");
    case tComponent::kAdaptor:
      return deleteSlot(_adaptor, "adaptor");
    case tComponent::kFacade:
      return deleteSlot(_facade, "facade");
    case tComponent::kMap:
      return deleteSlot(_map, "map");
    case tComponent::kStorage:
      return deleteSlot(_storage, "storage");
  }
}

void tCalSubsystem::teardown(std::initializer_list<tComponent> order) {
  for (tComponent component : order) deleteComponent(component);
}

// Needs _map and _storage filled first. A failed initialize leaves the facade in its slot, so
// callers have to look at the status.
void tCalSubsystem::buildFacade(tStatus2& status) {
  if (failed(status)) return;
  if (!holdNew(_facade, new tEEPROM(_map.get(), _storage.get()), status, kSource, __LINE__)) return;
  _facade->initialize(status);
}

tSST25SeriesFlashEEPROM* tCalSubsystem::holdFlash(const tCalBoardServices& board, const tStorageProfile& profile,
                                                  uint32_t simulated, iFlashCachingStrategy* strategy,
                                                  tStatus2& status) {
  auto* flash = new tSST25SeriesFlashEEPROM(board.portHelper, profile, simulated, strategy, status);
  // The slot keeps ownership; the returned pointer only gives the family the concrete flash type.
  return holdNew(_storage, flash, status, kSource, __LINE__) ? flash : nullptr;
}

bool tCalSubsystem::buildOnMap(iEEPROMContentMap* map, tBrdServices* brdServices, tStatus2& status) {
  if (!holdNew(_map, map, status, kSource, __LINE__)) return false;
  buildFacade(status);
  if (failed(status)) return false;
  return holdNew(_adaptor, new tCalRegisterWriteAdaptor(brdServices), status, kSource, __LINE__);
}

void tCalSubsystem::readOnce(tStatus2& status) {
  if (failed(status) || !_sensor) return;
  uint32_t dropped = 0;
  _sensor->read(&dropped, 1, status);
  // Counted even when the read failed, so the count can be 1 with no sensor left.
  ++_readings;
  if (failed(status)) deleteComponent(tComponent::kSensor);
}
