// The device of a Quartz board on PCI Express or PXI Express. Its bring-up
// hands the default QTM3 instance descriptor to a new Quartz board bus
// (QTM3 bus, the port-1 window and the Quartz map behind it), reads the two
// transfer sizes from the bridge, builds the interrupt path, the
// calibration storage, the PLL and, as the product record asks, AI, AO,
// the digital bundles and the analog trigger, and ends with 0x1FF in board
// services 0x38.
//
// The Jasper device is this one with other members (its bus, calibration,
// AI subsystem and trigger); it replaces the four steps that make them.
#pragma once

#include <cstdint>

#include "primitives/device/tLintelBridgeDevice.h"
#include "primitives/quartz/tLintelQuartzQTM3Bus.h"
#include "primitives/quartz/tQuartzAISubsystem.h"
#include "primitives/quartz/tQuartzPLLPostFlushStrategy.h"

class tLintelQuartzDevice : public tLintelBridgeDevice {
 public:
  static constexpr const char* kSource = "tLintelQuartzDevice";

  tLintelQuartzDevice(uint32_t nodeId, const tGUID& deviceGuid, tTesselDeviceContext* context, tStatus2& status);
  ~tLintelQuartzDevice() override;

  tLintelQTM3Bus* qtm3Bus() const override { return _bus ? &_bus->qtm3() : nullptr; }
  tLintelQuartzQTM3Bus* boardBus() const { return _bus.get(); }
  nVQTESSP100::tQuartzPLLPostFlushStrategy* postFlushStrategy() const { return _postFlush.get(); }
  // The Jasper device holds its own subsystem class here.
  nVQTESSP100::tQuartzAISubsystem* aiSubsystem() const { return _ai.get(); }

  // The data-line test through the Quartz map's 0x0C behind port 1.
  void selfTestBoardRegister(tStatus2& status);

 protected:
  void initializeHardware(tStatus2& status) override;

  // The family's members.
  virtual bool makeBoardBus(tStatus2& status);
  virtual bool makeCalibration(tStatus2& status);
  virtual bool makeAISubsystem(tStatus2& status);
  virtual bool makeAnalogTrigger(tStatus2& status);

  // The steps, in bring-up order.
  bool stepDescriptor(tStatus2& status);
  bool stepBoardBus(tStatus2& status);
  bool stepTransferSizes(tStatus2& status);
  bool stepInterrupts(tStatus2& status);
  bool stepCalibration(tStatus2& status);
  bool stepPLL(tStatus2& status);
  bool stepAISubsystem(tStatus2& status);
  bool stepPostFlushStrategy(tStatus2& status);
  bool stepAO(tStatus2& status);
  bool stepDigitalIO(tStatus2& status);
  bool stepAnalogTrigger(tStatus2& status);
  bool stepBoardServicesReady(tStatus2& status);

  // The AI FIFO the post-flush strategy clears.
  nVQTESSP100::iInputFIFOPrimitive* aiFIFO() const { return _ai ? _ai->fifo() : nullptr; }

  tModulePtr<tLintelQuartzQTM3Bus> _bus;
  tModulePtr<nVQTESSP100::tQuartzPLLPostFlushStrategy> _postFlush;
  tModulePtr<nVQTESSP100::tQuartzAISubsystem> _ai;

 private:
  static const tStep<tLintelQuartzDevice> kSteps[];
};
