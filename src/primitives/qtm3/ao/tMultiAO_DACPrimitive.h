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
#include "support/status.h"
#include "support/statusCodes.h"

class tEEPROM;

namespace nVQTESSP100 {

class tMultiAO_DACPrimitive : public tModuleObject {
 public:
  static constexpr const char* kSource = "tMultiAO_DACPrimitive";
  // The initial DAC codes: EEPROM content field 10, kind 2, one 4-byte
  // element per channel, whose low 16 bits are the code.
  static constexpr uint32_t kInitialCodeField = 10;
  static constexpr uint32_t kInitialCodeKind = 2;

  tMultiAO_DACPrimitive() = default;
  // Deletes every channel primitive there is, then the array.
  virtual ~tMultiAO_DACPrimitive();
  tMultiAO_DACPrimitive(const tMultiAO_DACPrimitive&) = delete;
  tMultiAO_DACPrimitive& operator=(const tMultiAO_DACPrimitive&) = delete;

  virtual iOutputTimingController* getTimingController() const = 0;
  // The channel at index; an index at or past the count: kErrNotAllowed and
  // null.
  virtual iAO_DACPrimitive* getDAC(uint32_t index, tStatus2& status) const { return getChannel(index, status); }
  virtual tQTM3OutputHWTSPControllerPrimitive* getHWTSPController() const = 0;
  // The timing controller's notifier; null without a timing controller.
  virtual nVQQTM3R100::iHardwareEventNotifier* getHardwareEventNotifier() const;

  // The bundle takes the primitive (and deletes one it replaces). An index
  // at or past the count: kErrNotAllowed, and the primitive stays the caller's.
  void setChannel(iAO_DACPrimitive* primitive, uint32_t index, tStatus2& status);
  iAO_DACPrimitive* getChannel(uint32_t index, tStatus2& status) const;
  uint32_t channelCount() const { return _count; }

 protected:
  // The array of `count` null entries (kErrOutOfMemory when it cannot be had).
  void allocateChannels(uint32_t count, tStatus2& status);
  void deleteChannels();

  // The member built by `make` is kept only when it was built and reported
  // nothing; a failed one is deleted here and its pointer stays null. A
  // failure is reported under the bundle's own `source`.
  template <class T, class tMake>
  static void buildMember(tModulePtr<T>& member, const char* source, tStatus2& status, tMake make) {
    if (failed(status)) return;
    holdNew(member, make(), status, source, __LINE__);
  }

  // The array of `count` channels, channel c made by make(c, initial code)
  // from its initial code in the EEPROM; the first failure ends it, and
  // the channels made before it stay.
  template <class tChannel, class tMake>
  void fillChannels(uint32_t count, tEEPROM& eeprom, const char* source, tStatus2& status, tMake make) {
    allocateChannels(count, status);
    for (uint32_t c = 0; c < count && !failed(status); ++c) {
      const int16_t initialCode = readInitialCode(eeprom, c, status);
      if (failed(status)) return;
      tModulePtr<tChannel> channel;
      if (!holdNew(channel, make(c, initialCode), status, source, __LINE__)) return;
      setChannel(channel.get(), c, status);
      if (!failed(status)) channel.release();
    }
  }
  static int16_t readInitialCode(tEEPROM& eeprom, uint32_t channel, tStatus2& status);

 private:
  uint32_t _count = 0;
  iAO_DACPrimitive** _items = nullptr;
};

}  // namespace nVQTESSP100
