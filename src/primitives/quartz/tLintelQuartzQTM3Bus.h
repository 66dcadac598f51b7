// The board bus of a Quartz board: the QTM3 bus, the register window of
// configuration port 1 and the Quartz board map over it (the board logic
// sits behind the port, not in the QTM3 window). Code that needs the QTM3
// bus takes the member (qtm3()).
//
// Bring-up stops at the first failing step, keeping what it built; the
// owner deletes a bus whose construction failed (create() does), and the
// destructor takes down whatever exists: the map (reset first, without a
// hardware access), the window (unmapping and giving back port 1), then
// the QTM3 bus.
#pragma once

#include <cstdint>

#include "primitives/quartz/tConfigPortRegisterWindow.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "regmaps/boardmaps/tQuartz.h"
#include "support/moduleNew.h"

class tLintelQuartzQTM3Bus : public tModuleObject {
 public:
  static constexpr const char* kSource = "tLintelQuartzQTM3Bus";

  tLintelQuartzQTM3Bus(uint32_t simulated, iPlatformDevice* platformDevice, const tQTM3DescriptorList& descriptors,
                       const tGUID& deviceGuid, tStatus2& status);
  virtual ~tLintelQuartzQTM3Bus();
  tLintelQuartzQTM3Bus(const tLintelQuartzQTM3Bus&) = delete;
  tLintelQuartzQTM3Bus& operator=(const tLintelQuartzQTM3Bus&) = delete;

  // The bring-up step of a device: a whole bus, or none (a failed or
  // unallocated one is deleted; no memory: kErrOutOfMemory).
  static tModulePtr<tLintelQuartzQTM3Bus> create(uint32_t simulated, iPlatformDevice* platformDevice,
                                                 const tQTM3DescriptorList& descriptors, const tGUID& deviceGuid,
                                                 tStatus2& status);

  tLintelQTM3Bus& qtm3() { return _qtm3; }
  const tLintelQTM3Bus& qtm3() const { return _qtm3; }
  tConfigPortRegisterWindow* configPortWindow() const { return _window.get(); }
  tQuartz* quartz() const { return _quartz.get(); }

 private:
  tLintelQTM3Bus _qtm3;
  tModulePtr<tConfigPortRegisterWindow> _window;
  tModulePtr<tQuartz> _quartz;
};
