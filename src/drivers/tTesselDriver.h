// The base of every board driver. The driver framework creates one driver
// per board by its registered class name, calls initialize once and then
// control with driver command codes 1 to 75. The base owns what every
// family shares: the board's identity (identifier, device-tree node,
// product record), the life cycle (load, stop, recreate, restart, disable,
// adopt), the load-failure record that turns a failed load into the error
// every later reservation of the board reports, the hardware-value and
// EEPROM commands, and the terminal-set names of the routing registration.
// A family supplies the hardware operations: build the board, fill the
// resource pool, route, release, shut down, self-test.
//
// One teardown rule holds for every family: the base knows whether
// anything of the board is built (from the first createHardware until a
// shutdownDevice), and stop, recreate and the family's destructor tear down
// exactly that, once. A recreate that failed part-way is therefore torn
// down by the next stop, recreate or destruction, and a cleanly stopped
// driver is never torn down twice.
//
// The base takes no lock: the framework serialises the calls of one
// driver. The load-failure code and reservationCount are atomic because
// reservations read and change them from the framework's task calls.
#pragma once

#include <cstdint>

#include "framework/iDriver.h"
#include "framework/parameterBlock.h"
#include "framework/tResourcePool.h"
#include "hob/deviceTree.h"
#include "hob/sync.h"
#include "objects/tGUID.h"
#include "objects/tObject.h"
#include "primitives/device/tTesselDevice.h"
#include "status/tStatus2.h"
#include "support/tVector.h"

class tEEPROM;
struct tProductCapsRecord;
class iPlatformDevice;

namespace nVQTESSL100 {

class tDriverLoadFailureResourcePool;
class iTesselRoutableRegistrar;

// The names of the board's terminal sets, in routing order.
using tTerminalSetNames = tVector<const char*>;

class tTesselDriver : public virtual tObject, public virtual nVQWEG100::iDriver {
 public:
  static constexpr const char* kSource = "tTesselDriver";
  // The node id a driver holds before initialize.
  static constexpr uint32_t kNoNode = 0xFFFFFFFF;
  // The highest driver command code.
  static constexpr uint32_t kLastCommand = 75;

  tTesselDriver();
  ~tTesselDriver() override;
  tTesselDriver(const tTesselDriver&) = delete;
  tTesselDriver& operator=(const tTesselDriver&) = delete;

  // iDriver. Without a device tree initialize ends after taking the
  // resource pool, without an error; no node, or no product record without
  // another error, gives kErrUnreachable; a product id the capability list
  // does not hold, kErrUnknownProduct.
  void initialize(const tGUID& identifier, uint32_t deviceNodeId, tStatus2& status) override;
  // The command dispatcher: one row per code (tTesselDriverControl.cpp). A
  // code outside 1 to 75, or one the board does not support, gives
  // kErrUnsupported.
  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override;

  // The driver's own operations, in slot order (18).
  // The family's hardware: build the board; fill the resource pool (and
  // create the routable registrar); give back what the pool holds (and
  // delete the registrar); shut the board down; register its routing. The
  // release and shutdown take a status that may be null: their failures are
  // not reported, and both must be harmless on what is already gone.
  virtual void createHardware(tStatus2& status) = 0;
  virtual void populateResources(tStatus2& status) = 0;
  virtual void releaseResources(tStatus2* status) = 0;
  virtual void shutdownDevice(tStatus2* status) = 0;
  virtual void setupRouting(tStatus2& status) = 0;
  // The family's self-test (driver command 16); the base has none.
  virtual void reinitializeDevice(tStatus2& status);
  virtual void restart(bool reboot, tStatus2& status);
  // Runs whatever the status holds.
  virtual void stop(tStatus2& status);
  virtual void recreate(tStatus2& status);
  virtual void reportHardwareValues(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  virtual uint32_t getFirstHardwareValue(tStatus2& status);
  virtual uint32_t getSecondHardwareValue(tStatus2& status);
  virtual uint32_t getThirdHardwareValue(tStatus2& status);
  virtual void eepromInfo(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  virtual void emptyOperation(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  virtual void readEEPROM(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  virtual void writeEEPROM(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  virtual tEEPROM* getEEPROM(tStatus2& status);

  // The routables stage of hardware creation: a family's createHardware
  // calls it once the board objects it routes through exist, and its
  // shutdownDevice calls destroyRoutables after releaseResources has
  // unregistered the routing device. The routables are built here, in the
  // order the registrar takes them; the base builds none.
  virtual void buildRoutables(tStatus2& status);
  virtual void destroyRoutables();

  // The load-failure record. registerLoadFailure does nothing on an error
  // status, with a record already registered, or for code 0; otherwise it
  // releases the board's resources and parks a record holding the code
  // under the board's device GUID. dropLoadFailure takes it out again.
  void registerLoadFailure(int32_t code, tStatus2& status);
  void dropLoadFailure(tStatus2& status);

  // In this order: disabled gives kErrBoardDisabled; an adopted failure
  // reports the record's code (a stopped driver, whose record is gone,
  // kErrDriverStopped); stopped gives kErrDriverStopped; else nothing.
  void checkAvailable(tStatus2& status) const;

  // Appends the terminal-set names of the driver's product to the list;
  // a list that failed to grow gives kErrOutOfMemory.
  static void buildTerminalSetNames(const tTesselDriver& driver, tTerminalSetNames& names, tStatus2& status);
  // The same for a product record (none: the names every board has).
  static void buildTerminalSetNames(const tProductCapsRecord* product, tTerminalSetNames& names, tStatus2& status);

  // The platform device object of the board, which the stack hands apart
  // from its device-tree node (register window, interrupt, reboot).
  void setPlatformDevice(iPlatformDevice* device) { _context.platformDevice = device; }
  // A product record the caller hands over in place of the one initialize
  // found (a variant of a product the capability list does not hold); the
  // device the family builds reads it too. Null changes nothing.
  void useProductRecord(const tProductCapsRecord* record);

  // The state, for the families and for listings.
  const tGUID& identifier() const { return _identifier; }
  uint32_t deviceNodeId() const { return _deviceNodeId; }
  iDevice* deviceNode() const { return _deviceNode; }
  uint32_t productId() const { return _productId; }
  const tProductCapsRecord* productRecord() const { return _productRecord; }
  tTesselDeviceContext& deviceContext() { return _context; }
  const tTesselDeviceContext& deviceContext() const { return _context; }
  bool isStopped() const { return _stopped != 0; }
  bool isCreated() const { return _created != 0; }
  bool isDisabled() const { return _disabled != 0; }
  bool isFailureAdopted() const { return _failureAdopted != 0; }
  // Something of the board is built and not yet torn down.
  bool isBuilt() const { return _built != 0; }
  tSyncAtomicU32& reservationCount() { return _reservationCount; }
  tResourcePool* resourcePool() const { return _resourcePool; }
  const tDriverLoadFailureResourcePool* loadFailurePool() const { return _loadFailurePool; }
  // The flag a family's board bus writes when the hardware is not ready.
  uint32_t* hardwareNotReadyFlag() { return &_hardwareNotReady; }

  VQ_OBJECT_CASTS(tTesselDriver, iDriver)

 protected:
  // A family's destructor calls this first: it releases and shuts down
  // whatever is built (nothing when the driver was stopped cleanly).
  void tearDownHardware();
  // Builds the board and fills the pool outside the base's commands (a
  // family's own restart), keeping the teardown rule and the loaded flag
  // true; a failure stays in the status and registers no record.
  void buildHardware(tStatus2& status);

  iTesselRoutableRegistrar* _registrar = nullptr;

 private:
  using tCommand = void (tTesselDriver::*)(iControlParameterBlock* in, iControlParameterBlock* out,
                                           tStatus2& status);
  struct tCommandRow {
    uint32_t code;
    tCommand run;  // null: not supported
  };
  static const tCommandRow kCommands[];

  // Builds the board and fills the pool, as the load and recreate do; a
  // failure becomes the board's load-failure record, as does a board whose
  // hardware is not ready.
  void buildAndPopulate(tStatus2& status);
  // Reports the record's code into the status by the merge rule.
  void reportLoadFailure(tStatus2& status) const;

  // The commands (tTesselDriverControl.cpp).
  void commandRestart(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandStop(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandRecreate(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandIsLoaded(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandIsRunning(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandLoad(iControlParameterBlock* in, iControlParameterBlock*, tStatus2& status);
  void commandProductId(iControlParameterBlock*, iControlParameterBlock* out, tStatus2& status);
  void commandSelfTest(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandSimulated(iControlParameterBlock*, iControlParameterBlock* out, tStatus2& status);
  void commandRebootRestart(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandHardwareValues(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  void commandSerialNumber(iControlParameterBlock*, iControlParameterBlock* out, tStatus2& status);
  void commandLoadFailure(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandEEPROMInfo(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  void commandReadEEPROM(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  void commandWriteEEPROM(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  void commandDisable(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandEmpty(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  void commandAdopt(iControlParameterBlock* in, iControlParameterBlock*, tStatus2& status);

  // The EEPROM commands' shared frame: the facade (none: checkAvailable,
  // null), opened for reading or writing.
  tEEPROM* openEEPROM(bool forWrite, tStatus2& status);
  static void closeEEPROM(tEEPROM& eeprom, tStatus2& status);
  // The first two words of the EEPROM commands' in block, the second
  // reader's address and length: only for a board whose load failed, and
  // from a block that holds them (kErrNotAllowed otherwise).
  bool readAddressAndLength(iControlParameterBlock* in, uint32_t& address, uint32_t& length, tStatus2& status) const;

  tGUID _identifier;
  uint32_t _deviceNodeId = kNoNode;
  iDevice* _deviceNode = nullptr;
  uint32_t _productId = 0;
  const tProductCapsRecord* _productRecord = nullptr;
  tTesselDeviceContext _context;
  uint32_t _stopped = 0;
  uint32_t _created = 0;
  uint32_t _disabled = 0;
  uint32_t _failureAdopted = 0;
  uint32_t _hardwareNotReady = 0;
  uint32_t _built = 0;
  tSyncAtomicU32 _reservationCount{0};
  tResourcePool* _resourcePool = nullptr;
  tDriverLoadFailureResourcePool* _loadFailurePool = nullptr;
};

}  // namespace nVQTESSL100
