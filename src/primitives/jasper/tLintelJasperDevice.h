// The device of a Jasper board on PCI Express or PXI Express: the Quartz
// bring-up step by step, with the Jasper board bus (the Quartz bus plus the
// Jasper map over the same port-1 window), the Jasper calibration storage,
// AI subsystem and analog trigger. The interrupt path, the teardown order
// and the self-tests are the Quartz device's.
#pragma once

#include "primitives/jasper/tLintelJasperQTM3Bus.h"
#include "primitives/quartz/tLintelQuartzDevice.h"

class tLintelJasperDevice : public tLintelQuartzDevice {
 public:
  static constexpr const char* kSource = "tLintelJasperDevice";

  tLintelJasperDevice(uint32_t nodeId, const tGUID& deviceGuid, tTesselDeviceContext* context, tStatus2& status)
      : tLintelQuartzDevice(nodeId, deviceGuid, context, status) {}
  ~tLintelJasperDevice() override;

  tLintelJasperQTM3Bus* jasperBus() const { return static_cast<tLintelJasperQTM3Bus*>(_bus.get()); }

 protected:
  bool makeBoardBus(tStatus2& status) override;
  bool makeCalibration(tStatus2& status) override;
  bool makeAISubsystem(tStatus2& status) override;
  bool makeAnalogTrigger(tStatus2& status) override;
};
