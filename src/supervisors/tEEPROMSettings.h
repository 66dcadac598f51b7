// The settings of an EEPROM task: the EEPROM to reserve, a value and a
// wide text that the framework hands over and the supervisor only carries.
//
// External form: the identifier, the value (as i32), the text, then the
// base part. The broker's writer and reader know no wide strings, so the
// text goes as its 64-bit length and its 16-bit units, the way narrow
// strings go; a length beyond kMaxTextLength read back is refused
// (kErrValueTooLarge) and reads as an empty text.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "supervisors/tSettingsFrame.h"
#include "support/frameworkString.h"

namespace nVQTESSL100 {

class tEEPROMSettings final : public tSettingsFrame<tEEPROMSettings> {
 public:
  static constexpr uint64_t kMaxTextLength = 4096;

  tEEPROMSettings() = default;
  tEEPROMSettings(const tEEPROMSettings& other) : tObject(), tSettingsFrame(other) { *this = other; }
  tEEPROMSettings& operator=(const tEEPROMSettings& other);

  const tGeneralIdentifier& getIdentifier() const { return identifier; }
  bool isSound() const { return identifier.isSound() && !text.failed(); }
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  tGeneralIdentifier identifier;
  uint32_t value = 0;
  tFrameworkWideString text;

  VQ_OBJECT_CASTS(tEEPROMSettings, tSettingsFrame<tEEPROMSettings>)
};

// A wide string's external form over the broker's writer and reader.
void writeWideString(iObjectWriter& writer, const tFrameworkWideString& text, int32_t& status);
// Replaces the text; a text whose storage fails keeps its failure byte.
void readWideString(iObjectReader& reader, tFrameworkWideString& text, uint64_t maxLength, int32_t& status);

}  // namespace nVQTESSL100
