/*
 * Reads a channel's initial DAC code from its 4-byte EEPROM element, giving 0 when the status has
 * failed.
 */
#include "primitives/qtm3/ao/tMultiAO_DACPrimitive.h"

#include <cstring>

#include "primitives/eeprom/tEEPROM.h"
#include "support/status.h"

namespace nVQTESSP100 {

int16_t tMultiAO_DACPrimitive::readInitialCode(tEEPROM& eeprom, uint32_t channel, tStatus2& status) {
  uint8_t element[4] = {};
  eeprom.readFieldCached(kInitialCodeField, kInitialCodeKind, channel, nullptr, 0, element, sizeof(element), status);
  if (failed(status)) return 0;
  uint32_t word = 0;
  std::memcpy(&word, element, sizeof(word));
  // The upper half is dropped and the sign kept: 0x0001FFFE gives -2.
  return static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFF));
}

}  // namespace nVQTESSP100
