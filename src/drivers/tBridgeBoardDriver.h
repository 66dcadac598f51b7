// The driver of the boards on the Lintel bridge with a QTM3 engine. One flow
// serves every bridge family: createHardware brings the family's device up
// and wraps its primitives and the board's QTM3 resources, stage by stage,
// into leaf pools; populateResources parks each under the board's GUID with
// its resource-type name and index, creates the routable registrar the
// product record names and registers the board's routing; releaseResources
// and shutdownDevice undo both. What differs between families is data and a
// few functions in a tBridgeFamilyDescription: how to make the device, where
// its AI members are, the register windows, its self-test.
//
// Every part the stages build is one row of the driver's part list (its
// stage, the name and index it is parked under, what it is, how it goes),
// so that population, release and listings walk one list and a part is
// destroyed exactly once.
#pragma once

#include <cstdint>

#include "drivers/routing/iTesselRoutableRegistrar.h"
#include "drivers/tBridgeRoutables.h"
#include "drivers/tDriverPartList.h"
#include "digital/iXQSGPrims.h"
#include "drivers/tTesselDriver.h"
#include "framework/reservation.h"
#include "primitives/device/tLintelBridgeDevice.h"
#include "qtm3runtime/resources.h"
#include "support/moduleNew.h"
#include "supervisors/leafPoolAccounting.h"
#include "support/tDMAMemory.h"
#include "support/tVector.h"

class tStreamCircuitRegMap;
namespace nVQTESSP100 {
class tBaseAIScanningFrontEndPrimitive;
class tGarnetMultiAO_DACPrimitive;
class tMultiAO_DACPrimitive;
class tQTM3InputTimingControllerPrimitive;
class tQTM3InputHWTSPControllerPrimitive;
}  // namespace nVQTESSP100
namespace nVQTESSL100 {

// One register window of the board: where the board's QTM3 descriptor puts
// it (word 0 the QTM3 base, 1 the block's base, 3 the stride between
// instances) and the five values and the flag the runtime is given
// (a = word 2, b = word 5, c = word 6, d = word 7, e = word 4).
struct tWindowRecord {
  uint32_t words[8];
  uint32_t flag;
};

// The AI members of a family's device.
struct tBridgeAIParts {
  nVQTESSP100::tBaseAIScanningFrontEndPrimitive* frontEnd = nullptr;
  nVQTESSP100::tQTM3InputTimingControllerPrimitive* timingController = nullptr;
  nVQTESSP100::tQTM3InputHWTSPControllerPrimitive* singlePoint = nullptr;
  nVQQTM3R100::iHardwareEventNotifier* notifier = nullptr;
};

struct tBridgeFamilyDescription {
  const char* source;
  // A new device of the family for the driver's board, reading the driver's
  // product record, and its bring-up: the one way a family brings its device
  // up. A family whose board may come up after its bridge has the device
  // write the driver's hardware-not-ready flag there; the others leave it
  // alone. Null with the allocator's failure; a device whose construction or
  // bring-up failed comes back with the status set, and the driver deletes it.
  tLintelBridgeDevice* (*bringUpDevice)(uint32_t nodeId, const tGUID& identifier, tTesselDeviceContext* context,
                                        const tProductCapsRecord* product, uint32_t& hardwareNotReady,
                                        tStatus2& status);
  tBridgeAIParts (*aiParts)(tLintelBridgeDevice& device);
  // The family's self-test (driver command 16).
  void (*selfTest)(tLintelBridgeDevice& device, tStatus2& status);
  // The QTM3 window (its record counted from the board window, not from
  // the QTM3 base), the AI, counter, DI, AO and DO stream circuits, the AO and
  // DO blocks.
  tWindowRecord qtm3Window;
  tWindowRecord aiCircuit;
  tWindowRecord counterCircuit;
  tWindowRecord diCircuit;
  tWindowRecord aoCircuit;
  tWindowRecord doCircuit;
  tWindowRecord aoBlock;
  tWindowRecord doBlock;

  // What only some families have; null or empty where a family has none.
  // The power-up records of a product with this many PFI ports; 0: no
  // power-up primitive. Null: three records with two ports, else none.
  uint32_t (*powerupRecords)(uint32_t pfiPorts) = nullptr;
  // A family whose AO channels come in banks, with its AO data on a
  // stream circuit of the board's own.
  const struct tBankedAODescription* bankedAO = nullptr;
  // Whether the calibration storage's temperature sensor is offered (the
  // Onyx boards offer none, whatever their storage holds).
  bool temperatureSensorPool = true;
  // The stream circuit of the AI kernel transfer when it is the board's own
  // rather than the QTM3 bus's circuit 0 (null: the bus's).
  tStreamCircuitRegMap* (*aiStreamCircuit)(tLintelBridgeDevice& device) = nullptr;
  // Where the AI circuit's record is counted from (0: the descriptor's QTM3
  // offset).
  uint32_t aiCircuitBase = 0;
  // Whether the AI subsystem has a hardware-timed single-point controller.
  bool aiSinglePoint = true;
  // A board whose hardware did not come up keeps only its EEPROM (the
  // others build whole and route all the same).
  bool eepromOnlyWhenNotReady = false;
};

// The banked AO path: the bundle with its bank primitives, the board's own
// stream circuit the AO kernel transfer runs on, and the one AO data window
// parked under both AO window names.
struct tBankedAODescription {
  nVQTESSP100::tGarnetMultiAO_DACPrimitive* (*bundle)(tLintelBridgeDevice& device);
  tStreamCircuitRegMap* (*streamCircuit)(tLintelBridgeDevice& device);
  tWindowRecord dataWindow;  // counted from the board window
};

// The stages of hardware creation, in build order.
enum class tBridgeStage : uint8_t { mappedIO, ai, ao, counters, filters, digital, eeprom };

class tBridgeBoardDriver : public tTesselDriver {
 public:
  // One thing the stages built.
  using tPart = tDriverPart<tBridgeStage>;
  // The stream numbers of the kernel transfers.
  static constexpr uint32_t kAIStream = 0;
  static constexpr uint32_t kDIStream = 5;
  static constexpr uint32_t kAOStream = 6;
  static constexpr uint32_t kDOStream = 7;

  explicit tBridgeBoardDriver(const tBridgeFamilyDescription& family);
  ~tBridgeBoardDriver() override;

  // The base's, then the product's bus: none, or one not on the bridge:
  // kErrNotAllowed.
  void initialize(const tGUID& identifier, uint32_t deviceNodeId, tStatus2& status) override;

  void createHardware(tStatus2& status) override;
  void populateResources(tStatus2& status) override;
  void setupRouting(tStatus2& status) override;
  void releaseResources(tStatus2* status) override;
  void shutdownDevice(tStatus2* status) override;
  void reinitializeDevice(tStatus2& status) override;

  // The registrar of the class name, or null: a name the broker does not
  // know passes its code on; a class that is no registrar gives
  // kErrWrongClass and its object is deleted again.
  static iTesselRoutableRegistrar* createRoutableRegistrar(const char* className, tStatus2& status);
  static void deleteRoutableRegistrar(iTesselRoutableRegistrar* registrar, tStatus2& status);

  // Drives every static output off whose line reads low, on port 0 and the
  // PFI lines: a bus without DO, DI or trigger map gives kErrNotAllowed.
  static void syncStaticOutputs(tLintelQTM3Bus& bus, tStatus2& status);

  // For listings and tests.
  tLintelBridgeDevice* device() const { return _device.get(); }
  uint32_t partCount() const { return _parts.size(); }
  const tPart& part(uint32_t index) const { return _parts[index]; }
  // The part parked under the name and index, or null.
  const tPart* findPart(const char* name, uint32_t index) const { return _parts.find(name, index); }
  uint32_t counterCount() const { return _counterCount; }
  const tBridgeRoutables& routables() const { return _routables; }
  iTesselRoutableRegistrar* registrar() const { return _registrar; }
  const tQTM3PageList& statusPushPages() const { return _pushPages; }
  // The board-window base every window address is counted from.
  uint64_t windowBase() const;

  // The stream description of a kernel transfer of the stream (the record
  // the driver hands the runtime).
  VQ_OBJECT_CASTS(tBridgeBoardDriver, tTesselDriver)

  static void describeStream(uint32_t stream, uint16_t endpointWord, uint16_t counterWord, uint16_t outputWord,
                             nVQQTM3R100::tStreamDescription& description);

 protected:
  const tBridgeFamilyDescription& family() const { return _family; }

 private:
  // The stages; each returns at once on an error status.
  void createMappedIOStage(tStatus2& status);
  void createAIStage(tStatus2& status);
  void createAOStage(tStatus2& status);
  void createBankedAOStage(const tBankedAODescription& banked, tStatus2& status);
  // The DAC pools of the channels, the AO timing, kernel transfer (see
  // keepKernelTransfer) and single-point pools.
  void keepAOPools(nVQTESSP100::tMultiAO_DACPrimitive* ao, uint32_t channels, tStreamCircuitRegMap* const* ownCircuit,
                   tStatus2& status);
  void createCounterStage(tStatus2& status);
  void createFilterStage(tStatus2& status);
  void createDigitalStage(tStatus2& status);
  void createEEPROMStage(tStatus2& status);
  void createRoutablesStage(tStatus2& status);
  // A new pool of type T over the primitive, kept as a part parked under
  // the name and index (a failed allocation: kErrOutOfMemory). The pool.
  template <class tPool, class... tArgs>
  tPool* keepPool(tBridgeStage stage, const char* name, uint32_t index, tStatus2& status, tArgs&&... args);
  // The pool just kept counts its grants in the base's reservationCount.
  void counted(tAccountedLeafPool* pool);
  iLeafResourcePool* createMappedIOWindow(const tWindowRecord& record, uint32_t base, uint32_t index,
                                          tStatus2& status);
  void keepWindow(tBridgeStage stage, const char* name, uint32_t index, const tWindowRecord& record,
                  uint32_t recordIndex, tStatus2& status, uint32_t base = 0);
  // On the bus's stream circuit of the stream, or, with `ownCircuit`, on
  // the board's own circuit (*ownCircuit, which may be null) with stream
  // byte 0.
  void keepKernelTransfer(tBridgeStage stage, uint32_t stream, nVQQTM3R100::iHardwareEventNotifier* notifier,
                          tStatus2& status, tStreamCircuitRegMap* const* ownCircuit = nullptr);
  const tQTM3InstanceDescriptor* descriptor(tStatus2& status) const;
  bool hasDIOHardwareTiming() const;
  // The board's hardware did not come up: only the EEPROM stage is built.
  bool hardwareNotReady() { return *hardwareNotReadyFlag() != 0; }

  const tBridgeFamilyDescription& _family;
  tModulePtr<tLintelBridgeDevice> _device;
  tLintelQTM3Bus* _bus = nullptr;
  tDriverPartList<tBridgeStage> _parts{_family.source};
  uint32_t _counterCount = 0;
  tBridgeRoutables _routables;
  tQTM3PageList _pushPages;
  // What the comm-routing primitive was given, to take back at release.
  nVQHUQ100::iDigitalLineReserver* _lineReserver = nullptr;
  nVQHUQ100::iDigitalLineReserver* _pfiReserver = nullptr;
  // The identifier of the board's additions (its GUID), kept from the
  // population to the release.
  bool _populated = false;
};

}  // namespace nVQTESSL100
