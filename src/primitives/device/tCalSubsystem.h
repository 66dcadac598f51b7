// The calibration subsystem of a board: the bundle its device builds at
// bring-up to reach the board's calibration data, kept for the board's
// lifetime. One class per family; each builds, in this order, its store,
// the content map that matches the image, the tEEPROM facade over the two
// (initialised at once), and the companions calibration needs on the
// family: the register-write adaptor (bridge boards), the calibration PWM
// (USB boards other than the student device) and the temperature sensor.
//
//   family   store                  map (EEPROM kind)            sensor (kind)
//   Quartz   serial flash           Quartz (4)                   AD7814 (2), read once
//   Jasper   serial flash           Quartz (4)                   ADT75 (4)
//   Beryl    serial flash, updat.   Quartz (4)                   board block (2), read once
//   Onyx     bridge EEPROM          Onyx, not cached (3)         none
//   Garnet   serial flash, updat.   Garnet (10)                  none
//   USB      remote EEPROM          Onyx cached (3), student     remote AD7814 on Quartz
//                                   device (9), USB Jasper (11)  and Jasper families
//
// A wrong EEPROM or sensor kind is kErrNotAllowed: the parts built before
// stay, nothing after is built. A part whose own construction fails is
// deleted at once and its slot stays empty; the device deletes the whole
// subsystem when construction leaves an error. The sensor is read at
// construction (and the value dropped) only on a real board.
//
// The calibration block is the product record's (its board block); the
// device passes it next to the record (null: the product has none).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "caps/tCalibrationBlock.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/eeprom/storageProfile.h"
#include "support/moduleNew.h"
#include "support/status.h"

class iEEPROMContentMap;
class iFlashCachingStrategy;
class tBrdServices;
class tCalRegisterWriteAdaptor;
class tConfigPortHelper;
class tEEPROM;
class tEEPROMAccessor;
class tJasper;
class tQuartz;
class tSST25SeriesFlashEEPROM;
class tBerylBoardMap;

namespace nVQTESSP100 {
class iTemperatureSensorPrimitive;
}  // namespace nVQTESSP100

namespace nEEPROMKind {
inline constexpr uint32_t kBridgeEEPROM = 3;
inline constexpr uint32_t kSerialFlash = 4;
inline constexpr uint32_t kStudentDevice = 9;
inline constexpr uint32_t kGarnetFlash = 10;
inline constexpr uint32_t kUSBJasper = 11;
}  // namespace nEEPROMKind

namespace nTemperatureSensorKind {
inline constexpr uint32_t kAD7814 = 2;  // Quartz, Beryl
inline constexpr uint32_t kADT75 = 4;   // Jasper
}  // namespace nTemperatureSensorKind

// What a bridge board's bus lends its calibration subsystem; none of it is
// owned. The family's sensor map: the Quartz or Jasper board map, or the
// Beryl composite map when the board has the temperature-sensor block
// (null: no block, no sensor).
struct tCalBoardServices {
  tConfigPortHelper* portHelper = nullptr;
  tBrdServices* brdServices = nullptr;
  tQuartz* quartz = nullptr;
  tJasper* jasper = nullptr;
  tBerylBoardMap* berylTemperature = nullptr;
};

// Told of each component as the subsystem deletes it ("sensor", "pwm",
// "adaptor", "facade", "map", "storage"), so the order can be checked.
class iCalTeardownObserver {
 public:
  virtual void deleting(const char* component) = 0;

 protected:
  ~iCalTeardownObserver() = default;
};

// The parts every family may hold, and the one teardown each family runs
// in its own order.
class tCalSubsystem : public tModuleObject {
 public:
  virtual ~tCalSubsystem();
  tCalSubsystem(const tCalSubsystem&) = delete;
  tCalSubsystem& operator=(const tCalSubsystem&) = delete;

  tEEPROM* facade() const { return _facade.get(); }
  iEEPROMContentMap* contentMap() const { return _map.get(); }
  tEEPROMAccessor* storage() const { return _storage.get(); }
  tCalRegisterWriteAdaptor* adaptor() const { return _adaptor.get(); }
  nVQTESSP100::iTemperatureSensorPrimitive* sensor() const { return _sensor.get(); }
  // Readings the construction took (0 or 1).
  uint32_t constructionReadings() const { return _readings; }

  void setTeardownObserver(iCalTeardownObserver* observer) { _observer = observer; }

  enum class tComponent { kSensor, kAdaptor, kFacade, kMap, kStorage };

 protected:
  // Where every family's subsystem reports.
  static constexpr const char* kSource = "tCalSubsystem";

  // Out of line: the members' classes are complete only there.
  tCalSubsystem();

  // Deletes the parts named, in the order given; each only once.
  void teardown(std::initializer_list<tComponent> order);
  // Builds the facade over the map and the storage and initialises it.
  void buildFacade(tStatus2& status);
  // The serial flash over the caching strategy, held as the storage (null:
  // it was not built, the status says why).
  tSST25SeriesFlashEEPROM* holdFlash(const tCalBoardServices& board, const tStorageProfile& profile,
                                     uint32_t simulated, iFlashCachingStrategy* strategy, tStatus2& status);
  // A bridge board's parts over its store, in order: the map just made, the
  // facade, the register-write adaptor. False at the first that failed.
  bool buildOnMap(iEEPROMContentMap* map, tBrdServices* brdServices, tStatus2& status);
  // One reading, dropped; on an error the sensor goes.
  void readOnce(tStatus2& status);
  // False, with kErrNotAllowed at the caller's line, when the condition
  // does not hold (an EEPROM or sensor of another kind, no descriptor).
  static bool allowed(bool condition, tStatus2& status, uint32_t line);
  static tStorageProfile profileOf(const tProductCapsRecord& product, const tCalibrationBlock* calibration);
  static uint32_t eepromKindOf(const tProductCapsRecord& product);

  tModulePtr<tEEPROMAccessor> _storage;
  tModulePtr<iEEPROMContentMap> _map;
  tModulePtr<tEEPROM> _facade;
  tModulePtr<tCalRegisterWriteAdaptor> _adaptor;
  tModulePtr<nVQTESSP100::iTemperatureSensorPrimitive> _sensor;
  uint32_t _readings = 0;

  template <class T>
  void deleteSlot(tModulePtr<T>& slot, const char* name) {
    if (!slot) return;
    if (_observer != nullptr) _observer->deleting(name);
    slot.reset();
  }

 private:
  void deleteComponent(tComponent component);
  iCalTeardownObserver* _observer = nullptr;
};
