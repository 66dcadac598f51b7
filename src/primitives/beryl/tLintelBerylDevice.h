// The device of a Beryl board on PXI Express (or PCI Express). Its bus
// waits for the board (the ready wait shared with Garnet) and writes the
// outcome into the driver's post-load flag, which the device keeps a
// reference to: a board that did not come up keeps its bus (without board
// members) and calibration storage and nothing else; the driver then
// connects no interrupt proxy and skips the board scratch-register test.
//
// Otherwise the Quartz bring-up with the Beryl members, transfer size B
// fixed at 256, and one addition to the interrupt set-up and teardown on
// the board's own endpoint.
#pragma once

#include <cstdint>

#include "primitives/beryl/tBerylAISubsystem.h"
#include "primitives/beryl/tLintelBerylQTM3Bus.h"
#include "primitives/device/tLintelBridgeDevice.h"

class tLintelBerylDevice : public tLintelBridgeDevice {
 public:
  static constexpr const char* kSource = "tLintelBerylDevice";
  static constexpr uint16_t kTransferSizeB = 256;

  // The flag is the driver's and outlives the device.
  tLintelBerylDevice(uint32_t nodeId, const tGUID& deviceGuid, tTesselDeviceContext* context,
                     uint32_t& postLoadFlag, tStatus2& status)
      : tLintelBridgeDevice(nodeId, deviceGuid, context, status), _postLoadFlag(postLoadFlag) {}
  ~tLintelBerylDevice() override;

  tLintelQTM3Bus* qtm3Bus() const override { return _bus ? &_bus->qtm3() : nullptr; }
  tLintelBerylQTM3Bus* boardBus() const { return _bus.get(); }
  uint32_t postLoadFlag() const { return _postLoadFlag; }
  nVQTESSP100::tBerylAISubsystem* aiSubsystem() const { return _ai.get(); }

  // Walking bits through board services 0x04, and through the composite
  // map's common-block 0x0C (skipped after a post-load).
  void selfTestScratchRegister(tStatus2& status) { selfTestRegisters(status); }
  void selfTestBoardScratchRegister(tStatus2& status);

 protected:
  void initializeHardware(tStatus2& status) override;
  void afterTopDispatcherMade(tStatus2& status) override;
  void beforeTopDispatcherLeaves(tStatus2& status) override;

  bool stepDescriptor(tStatus2& status) { return pushDescriptor(kQTM3InstanceDescriptorBeryl, status); }
  bool stepBoardBus(tStatus2& status);
  bool stepCalibration(tStatus2& status);
  bool stepPostLoad(tStatus2& status);
  bool stepTransferSizes(tStatus2& status);
  bool stepInterrupts(tStatus2& status) { return setUpInterrupts(_bus->qtm3(), nLintelDevice::kMaxCounters, status); }
  bool stepPLL(tStatus2& status) { return createPLL(_bus->qtm3(), status); }
  bool stepAISubsystem(tStatus2& status);
  bool stepAO(tStatus2& status) { return buildAO(_bus->qtm3(), status); }
  bool stepDigitalIO(tStatus2& status) { return buildDigitalIO(_bus->qtm3(), status); }
  bool stepAnalogTrigger(tStatus2& status);
  bool stepBoardServicesReady(tStatus2& status) { return writeBoardServicesReady(_bus->qtm3(), status); }

  tModulePtr<tLintelBerylQTM3Bus> _bus;
  tModulePtr<nVQTESSP100::tBerylAISubsystem> _ai;
  uint32_t& _postLoadFlag;

 private:
  static const tStep<tLintelBerylDevice> kSteps[];
};
