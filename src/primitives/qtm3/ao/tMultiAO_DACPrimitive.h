// A bridge board's AO bundle: the channel primitives it owns and hands out
// by index to the driver's resource pools (tAO_DACBundle), the block
// objects of its family (output timing controller, single-point
// controller), and the channels' initial codes read from the board's
// EEPROM. The QTM3 instance is tQTM3MultiAO_DACPrimitive; the Garnet boards
// derive their own and fill the same channel array.
#pragma once

#include <cstdint>

#include "primitives/ao/tAO_DACBundle.h"
#include "primitives/qtm3/output/tQTM3OutputHWTSPControllerPrimitive.h"

class tEEPROM;

namespace nVQTESSP100 {

class tMultiAO_DACPrimitive : public tAO_DACBundle {
 public:
  // The initial DAC codes: EEPROM content field 10, kind 2, one 4-byte
  // element per channel, whose low 16 bits are the code.
  static constexpr uint32_t kInitialCodeField = 10;
  static constexpr uint32_t kInitialCodeKind = 2;

  tMultiAO_DACPrimitive() = default;

  virtual tQTM3OutputHWTSPControllerPrimitive* getHWTSPController() const = 0;

 protected:
  // The array of `count` channels, channel c made by make(c, initial code)
  // from its initial code in the EEPROM; the first failure ends it, and
  // the channels made before it stay.
  template <class tChannel, class tMake>
  void fillChannels(uint32_t count, tEEPROM& eeprom, const char* source, tStatus2& status, tMake make) {
    allocateChannels(count, status);
    for (uint32_t c = 0; c < count && !failed(status); ++c) {
      const int16_t initialCode = readInitialCode(eeprom, c, status);
      if (failed(status)) return;
      if (!holdChannel<tChannel>(make(c, initialCode), c, source, status)) return;
    }
  }
  static int16_t readInitialCode(tEEPROM& eeprom, uint32_t channel, tStatus2& status);
};

}  // namespace nVQTESSP100
