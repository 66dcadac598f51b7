// The board bus of a Jasper board: the Quartz board bus (QTM3 bus, port-1
// window, Quartz map, which keeps the board-register self-test's scratch
// byte) and the Jasper board map over the same window (the temperature
// sensor and the analog trigger's source select).
//
// A bus whose Jasper map could not be built is no Jasper bus: create()
// deletes the whole of it, the Quartz part included.
#pragma once

#include "primitives/quartz/tLintelQuartzQTM3Bus.h"
#include "regmaps/boardmaps/tJasper.h"

class tLintelJasperQTM3Bus final : public tLintelQuartzQTM3Bus {
 public:
  static constexpr const char* kSource = "tLintelJasperQTM3Bus";

  tLintelJasperQTM3Bus(uint32_t simulated, iPlatformDevice* platformDevice, const tQTM3DescriptorList& descriptors,
                       const tGUID& deviceGuid, tStatus2& status);
  // The Jasper map first (reset, then deleted), then the Quartz bus.
  ~tLintelJasperQTM3Bus() override;

  static tModulePtr<tLintelJasperQTM3Bus> create(uint32_t simulated, iPlatformDevice* platformDevice,
                                                 const tQTM3DescriptorList& descriptors, const tGUID& deviceGuid,
                                                 tStatus2& status);

  tJasper* jasper() const { return _jasper.get(); }

 private:
  tModulePtr<tJasper> _jasper;
};
