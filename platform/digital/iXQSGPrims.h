// Common digital module stand-in: the faces of the primitives that drive an
// external XQSG accessory over a board's static digital lines (the
// communication routes, hardware-timed and software-timed transfers), and
// the reserver through which the routing takes the lines it borrows.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

namespace nVQHUQ100 {

// Reserves and gives back lines of one port (or terminals) by mask. The
// board's digital reservers implement it; a reservation that cannot be had
// is reported in the status.
class iDigitalLineReserver {
 public:
  virtual void reserve(uint32_t mask, tStatus2& status) = 0;
  virtual void release(uint32_t mask, tStatus2& status) = 0;

 protected:
  ~iDigitalLineReserver() = default;
};

// Routes: 0 none, 1 route A, 2 route B, 3 both.
class iXQSGCommRoutingPrim {
 public:
  virtual ~iXQSGCommRoutingPrim() = default;
  virtual void connect(uint32_t route, tStatus2& status) = 0;
  virtual void disconnect(uint32_t route, tStatus2& status) = 0;
  virtual void resetRouting(tStatus2& status) = 0;
  virtual void setLineReserver(iDigitalLineReserver* reserver, tStatus2& status) = 0;
  virtual void setTriggerReserver(iDigitalLineReserver* reserver, tStatus2& status) = 0;
};

class iXQSG_HWTimingController {
 public:
  virtual ~iXQSG_HWTimingController() = default;
  virtual void enable(tStatus2& status) = 0;
  virtual void disable(tStatus2& status) = 0;
  virtual void setMode(uint32_t mode, tStatus2& status) = 0;
  virtual void startTransfer(tStatus2& status) = 0;
  virtual uint8_t readData(tStatus2& status) = 0;
  virtual void writeData(uint8_t value, tStatus2& status) = 0;
  virtual uint32_t isBusy(tStatus2& status) = 0;
};

class iXQSG_SWTimingController {
 public:
  virtual ~iXQSG_SWTimingController() = default;
  // The board's read-back value, or the status code when refused.
  virtual int32_t setMode(uint32_t mode, tStatus2& status) = 0;
};

}  // namespace nVQHUQ100
