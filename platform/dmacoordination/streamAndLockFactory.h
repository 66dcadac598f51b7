// DMA-coordination module stand-in: what a data mover is handed to open
// and close the USB pipes it moves a task's data over, and to get the lock
// it serialises them with.
#pragma once

#include "hob/sync.h"
#include "status/tStatus2.h"
#include "usb/usbDevice.h"

namespace nVQYAWQT100 {

class iStreamAndLockFactory {
 public:
  virtual ~iStreamAndLockFactory() = default;
  // A bulk pipe of the board, or null and a code.
  virtual nVQYOQZ100::iUSBStream* openStream(const nVQYOQZ100::tBulkStreamParameterUSB& parameter,
                                             tStatus2& status) = 0;
  virtual void closeStream(nVQYOQZ100::iUSBStream* stream, tStatus2& status) = 0;
  // The lock the mover's streams share, the caller's to delete; null and a
  // code when the factory makes none.
  virtual iSync* createLock(tStatus2& status) = 0;
};

}  // namespace nVQYAWQT100
