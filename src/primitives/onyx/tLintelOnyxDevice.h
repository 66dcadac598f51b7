// The device of an Onyx board on PCI Express or PXI Express. It follows
// the Quartz bring-up, but the board has no logic behind a configuration
// port: a plain QTM3 bus, its calibration data in the bridge's EEPROM, the
// generic QTM3 AI subsystem (no post-flush strategy; a product without AI
// is no error) and its own analog trigger. The counter dispatchers are as
// many as the first instance descriptor's counter entry names, at most
// four.
#pragma once

#include <cstdint>

#include "primitives/device/tLintelBridgeDevice.h"
#include "primitives/qtm3/ai/tQTM3AISubsystem.h"
#include "support/tVector.h"

class tLintelOnyxDevice : public tLintelBridgeDevice {
 public:
  static constexpr const char* kSource = "tLintelOnyxDevice";

  tLintelOnyxDevice(uint32_t nodeId, const tGUID& deviceGuid, tTesselDeviceContext* context, tStatus2& status)
      : tLintelBridgeDevice(nodeId, deviceGuid, context, status) {}
  ~tLintelOnyxDevice() override;

  tLintelQTM3Bus* qtm3Bus() const override { return _bus.get(); }
  nVQTESSP100::tQTM3AISubsystem* aiSubsystem() const { return _ai.get(); }

 protected:
  void initializeHardware(tStatus2& status) override;
  // The descriptor the bus is built from (the default one).
  virtual const tQTM3InstanceDescriptor& instanceDescriptor() const { return kQTM3InstanceDescriptor; }

  bool stepDescriptor(tStatus2& status) { return pushDescriptor(instanceDescriptor(), status); }
  bool stepBoardBus(tStatus2& status) { return buildPlainQTM3Bus(_bus, kSource, status); }
  bool stepTransferSizes(tStatus2& status) { return readTransferSizes(*_bus, status); }
  bool stepInterrupts(tStatus2& status) { return setUpInterruptsByDescriptor(*_bus, status); }
  bool stepCalibration(tStatus2& status);
  bool stepPLL(tStatus2& status) { return createPLL(*_bus, status); }
  bool stepAISubsystem(tStatus2& status) { return buildQTM3AISubsystem(*_bus, _ai, kSource, status); }
  bool stepAO(tStatus2& status) { return buildAO(*_bus, status); }
  bool stepDigitalIO(tStatus2& status) { return buildDigitalIO(*_bus, status); }
  bool stepAnalogTrigger(tStatus2& status);
  bool stepBoardServicesReady(tStatus2& status) { return writeBoardServicesReady(*_bus, status); }

  tModulePtr<tLintelQTM3Bus> _bus;
  tModulePtr<nVQTESSP100::tQTM3AISubsystem> _ai;
  // Owned and freed; no step of the bring-up fills them.
  tVector<void*> _extra0;
  tVector<void*> _extra1;
  tVector<void*> _extra2;

 private:
  static const tStep<tLintelOnyxDevice> kSteps[];
};
