// A board's AO bundle, whatever the board: the channel primitives it owns
// and hands out by index to the driver's resource pools, and the block
// objects of its family (output timing controller, single-point
// controller). The bridge boards' instance is tQTM3MultiAO_DACPrimitive;
// other families derive their own and fill the same channel array.
#pragma once

#include <cstdint>

#include "primitives/ao/iAO_DACPrimitive.h"
#include "primitives/output/iOutputTimingController.h"
#include "primitives/qtm3/output/tQTM3OutputHWTSPControllerPrimitive.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tMultiAO_DACPrimitive : public tModuleObject {
 public:
  static constexpr const char* kSource = "tMultiAO_DACPrimitive";

  tMultiAO_DACPrimitive() = default;
  // Deletes every channel primitive there is, then the array.
  virtual ~tMultiAO_DACPrimitive();
  tMultiAO_DACPrimitive(const tMultiAO_DACPrimitive&) = delete;
  tMultiAO_DACPrimitive& operator=(const tMultiAO_DACPrimitive&) = delete;

  virtual iOutputTimingController* getTimingController() const = 0;
  // The channel at index; an index at or past the count: -50150 and null.
  virtual iAO_DACPrimitive* getDAC(uint32_t index, tStatus2& status) const { return getChannel(index, status); }
  virtual tQTM3OutputHWTSPControllerPrimitive* getHWTSPController() const = 0;
  // The timing controller's notifier; null without a timing controller.
  virtual nVQQTM3R100::iHardwareEventNotifier* getHardwareEventNotifier() const;

  // The bundle takes the primitive (and deletes one it replaces). An index
  // at or past the count: -50150, and the primitive stays the caller's.
  void setChannel(iAO_DACPrimitive* primitive, uint32_t index, tStatus2& status);
  iAO_DACPrimitive* getChannel(uint32_t index, tStatus2& status) const;
  uint32_t channelCount() const { return _count; }

 protected:
  // The array of `count` null entries (-50352 when it cannot be had).
  void allocateChannels(uint32_t count, tStatus2& status);
  void deleteChannels();

 private:
  uint32_t _count = 0;
  iAO_DACPrimitive** _items = nullptr;
};

}  // namespace nVQTESSP100
