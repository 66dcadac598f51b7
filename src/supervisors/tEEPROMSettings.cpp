/*
 * Copies and streams an EEPROM task's settings, with two free helpers that give wide strings an
 * external form. A stream error travels in status, while a storage failure stays on the text,
 * where isSound() finds it.
 */
#include "supervisors/tEEPROMSettings.h"

#include "support/status.h"
#include "support/tStatusRecord.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tEEPROMSettings";
}  // namespace

tEEPROMSettings& tEEPROMSettings::operator=(const tEEPROMSettings& other) {
  if (this == &other) return *this;
  identifier = other.identifier;
  value = other.value;
  text.assign(other.text.begin(), other.text.end());
  tSettingsFrame::operator=(other);
  return *this;
}

void tEEPROMSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  identifier.writeExternal(writer, status);
  // The cast loses nothing: 0xFFFFFFFF is written as -1, and readFields casts it back to
  // 0xFFFFFFFF.
  writer.writeI32(static_cast<int32_t>(value), status);
  writeWideString(writer, text, status);
}

void tEEPROMSettings::readFields(iObjectReader& reader, int32_t& status) {
  identifier.readExternal(reader, status);
  value = static_cast<uint32_t>(reader.readI32(status));
  readWideString(reader, text, kMaxTextLength, status);
}

void writeWideString(iObjectWriter& writer, const tFrameworkWideString& text, int32_t& status) {
  if (status < 0) return;
  writer.writeU64(text.size(), status);
  for (size_t i = 0; i < text.size() && status >= 0; ++i) writer.writeU16(static_cast<uint16_t>(text[i]), status);
}

void readWideString(iObjectReader& reader, tFrameworkWideString& text, uint64_t maxLength, int32_t& status) {
  if (status < 0) return;
  const uint64_t length = reader.readU64(status);
  if (status < 0) return;
  // Checked before the resize, so a corrupt length cannot ask for a huge allocation; 4096 units
  // pass, 4097 are refused.
  if (length > maxLength) {
    text.clear();
    setStatus(tStatusRef::of(status), kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  if (!text.resize(static_cast<size_t>(length))) return;
  for (size_t i = 0; i < length && status >= 0; ++i) text[i] = static_cast<char16_t>(reader.readU16(status));
  // A read that fails midway leaves an empty text instead of a partly filled one.
  if (status < 0) text.clear();
}

}  // namespace nVQTESSL100
