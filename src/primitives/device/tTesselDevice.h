// The base of every board device: the object a board driver creates for
// one physical or simulated board at load, that brings the board up and
// that owns, until the driver deletes it, everything the bring-up built.
// The families derive from it and fill, in their bring-up, the slots their
// product record asks for; each family's destructor empties its own slots
// in its own order (a slot still full when the base goes is deleted with
// it).
//
// The device has no thread and takes no lock: it runs on the driver's
// thread at load, self-test and unload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "hob/deviceTree.h"
#include "hob/platformDevice.h"
#include "objects/tGUID.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

class tAnalogTriggerSourceAdaptor;
struct tCalibrationBlock;
namespace nVQQTM3R100 {
class iPLLPrimitive;
}
namespace nVQTESSP100 {
class tBaseAnalogTriggerPrimitive;
class iMultiAO_DACPrimitive;
class iQTM3CDIOSubsystem;
class iQTM3DIOSubsystem;
class tQTM3ChangeDetectionPrimitive;
}  // namespace nVQTESSP100

// What the board driver fills before it creates the device, and the device
// reads: the node of the board, whether the board is simulated (property 2
// of its node reads ' sim') and its product record. The platform hands the
// board's device object (register window, interrupt) apart from its
// device-tree node; the driver keeps both here. The driver hands the
// calibration block (the product record's board block holds it) next to
// the record (null: the product has no calibration data).
struct tTesselDeviceContext {
  void* driver = nullptr;
  uint32_t nodeId = 0;
  iDevice* node = nullptr;
  uint32_t simulated = 0;
  const tProductCapsRecord* product = nullptr;
  iPlatformDevice* platformDevice = nullptr;
  const tCalibrationBlock* calibration = nullptr;
  // The driver's resource identifier (the board's GUID), which outlives the
  // device.
  const tGUID* identifier = nullptr;
};

class tTesselDevice : public tModuleObject {
 public:
  static constexpr const char* kSource = "tTesselDevice";

  // Finds the board's node and product record. On a status that already
  // holds an error only the fields are set. No device tree: kErrOutOfMemory; no node
  // of that id, or no context: kErrMissingObject; a product the capability list does
  // not hold: kErrUnknownProduct (the record stays null).
  tTesselDevice(uint32_t nodeId, const tGUID& deviceGuid, tTesselDeviceContext* context, tStatus2& status);
  virtual ~tTesselDevice();
  tTesselDevice(const tTesselDevice&) = delete;
  tTesselDevice& operator=(const tTesselDevice&) = delete;

  // Whether the family runs on a board whose product record names this bus
  // kind.
  virtual bool isSupportedBusKind(uint32_t kind) const = 0;

  // Called once by the driver right after construction. Nothing on a status
  // that holds an error (a construction that failed, for one); a missing
  // product record is kErrMissingObject, a bus kind the family does not run on kErrNotAllowed,
  // and in both cases nothing is built. Otherwise the family's bring-up.
  void initialize(tStatus2& status);

  // The one body the bridge-board families share: PCI Express and PXI
  // Express.
  static bool isBridgeBusKind(uint32_t kind) { return kind == kBusKindPCIe || kind == kBusKindPXIe; }

  const tProductCapsRecord* productRecord() const { return _product; }
  iDevice* deviceNode() const { return _node; }
  const tGUID& deviceGuid() const { return _guid; }
  tTesselDeviceContext* deviceContext() const { return _context; }
  // The driver's simulated-device flag, passed on unchanged to everything
  // that behaves differently on a simulated board.
  uint32_t simulatedFlag() const { return _context != nullptr ? _context->simulated : 0; }

  // The primitive slots, empty until the family's bring-up fills them.
  tAnalogTriggerSourceAdaptor* analogTriggerSourceAdaptor1() const { return _sourceAdaptor1.get(); }
  tAnalogTriggerSourceAdaptor* analogTriggerSourceAdaptor0() const { return _sourceAdaptor0.get(); }
  nVQTESSP100::tBaseAnalogTriggerPrimitive* analogTrigger() const { return _analogTrigger.get(); }
  // The bundles through what the bridge boards' and the USB boards' both
  // answer; each family keeps its own kind in them.
  nVQTESSP100::iMultiAO_DACPrimitive* aoPrimitive() const { return _ao.get(); }
  nVQTESSP100::iQTM3CDIOSubsystem* cdioSubsystem() const { return _cdio.get(); }
  nVQTESSP100::iQTM3DIOSubsystem* dioSubsystem() const { return _dio.get(); }
  nVQTESSP100::tQTM3ChangeDetectionPrimitive* changeDetection() const { return _changeDetection.get(); }
  nVQQTM3R100::iPLLPrimitive* pll() const { return _pll; }

  // The last step a bring-up started (for listings).
  const char* lastStep() const { return _lastStep; }

 protected:
  // One step of a family's bring-up: false ends the bring-up (with or
  // without an error in the status).
  template <class tDevice>
  struct tStep {
    const char* name;
    bool (tDevice::*run)(tStatus2& status);
  };
  template <class tDevice, size_t N>
  void runSteps(tDevice& device, const tStep<tDevice> (&steps)[N], tStatus2& status) {
    for (const tStep<tDevice>& step : steps) {
      if (failed(status)) return;
      _lastStep = step.name;
      if (!(device.*step.run)(status)) return;
    }
  }

  // The family's bring-up, reached only through initialize.
  virtual void initializeHardware(tStatus2& status) = 0;

  const tProductCapsRecord* _product = nullptr;
  iDevice* _node = nullptr;
  tGUID _guid;
  tModulePtr<tAnalogTriggerSourceAdaptor> _sourceAdaptor1;
  tModulePtr<tAnalogTriggerSourceAdaptor> _sourceAdaptor0;
  tModulePtr<nVQTESSP100::tBaseAnalogTriggerPrimitive> _analogTrigger;
  tModulePtr<nVQTESSP100::iMultiAO_DACPrimitive> _ao;
  tModulePtr<nVQTESSP100::iQTM3CDIOSubsystem> _cdio;
  tModulePtr<nVQTESSP100::iQTM3DIOSubsystem> _dio;
  tModulePtr<nVQTESSP100::tQTM3ChangeDetectionPrimitive> _changeDetection;
  // Made and destroyed by the PLL factory, which keeps the book of them.
  nVQQTM3R100::iPLLPrimitive* _pll = nullptr;
  tTesselDeviceContext* _context;
  const char* _lastStep = "";
};
