// What the board device and the driver ask of a board's AO bundle,
// whichever kind of board it is: the bridge boards' bundles
// (tMultiAO_DACPrimitive and its instances) and the USB boards'
// (tBraidMultiAO_DACPrimitive) answer the same getters, so the driver fills
// its AO pools from either the same way. The single-point controller and
// the initial codes from the EEPROM are the bridge boards' alone.
#pragma once

#include <cstdint>

#include "primitives/ao/iAO_DACPrimitive.h"
#include "primitives/output/iOutputTimingController.h"
#include "qtm3runtime/hardwareEvents.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

class iMultiAO_DACPrimitive {
 public:
  virtual ~iMultiAO_DACPrimitive() = default;
  // Null where the bundle has none (a construction that stopped early).
  virtual iOutputTimingController* getTimingController() const = 0;
  // The channel at index; an index at or past the count: kErrNotAllowed and
  // null.
  virtual iAO_DACPrimitive* getDAC(uint32_t index, tStatus2& status) const = 0;
  // The timing controller's notifier; null without a timing controller.
  virtual nVQQTM3R100::iHardwareEventNotifier* getHardwareEventNotifier() const = 0;
  virtual uint32_t channelCount() const = 0;
};

}  // namespace nVQTESSP100
