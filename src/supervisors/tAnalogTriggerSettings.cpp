/*
 * Copies a trigger settings record and moves it to and from an external form whose field order
 * must stay the same in writeFields and readFields.
 */
#include "supervisors/tAnalogTriggerSettings.h"

namespace nVQTESSL100 {

tAnalogTriggerSettings& tAnalogTriggerSettings::operator=(const tAnalogTriggerSettings& other) {
  if (this == &other) return *this;
  for (uint32_t i = 0; i < kWordCount; ++i) words[i] = other.words[i];
  identifier = other.identifier;
  for (uint32_t i = 0; i < kValueCount; ++i) values[i] = other.values[i];
  tSettingsFrame::operator=(other);
  return *this;
}

void tAnalogTriggerSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeI32(static_cast<int32_t>(words[0]), status);
  writer.writeI32(static_cast<int32_t>(words[1]), status);
  writer.writeU32(words[2], status);
  writer.writeU32(words[3], status);
  // Word 5 goes out before word 4, and readFields takes them back in that order. The signed casts
  // keep the bits: 0xFFFFFFFF is written as -1 and read back as 0xFFFFFFFF.
  writer.writeI32(static_cast<int32_t>(words[5]), status);
  writer.writeU32(words[4], status);
  for (uint32_t v : values) writer.writeU32(v, status);
  identifier.writeExternal(writer, status);
}

// Fields are stored as they are read, so after a failure the record may be partly replaced and the
// caller must go by status.
void tAnalogTriggerSettings::readFields(iObjectReader& reader, int32_t& status) {
  words[0] = static_cast<uint32_t>(reader.readI32(status));
  words[1] = static_cast<uint32_t>(reader.readI32(status));
  words[2] = reader.readU32(status);
  words[3] = reader.readU32(status);
  words[5] = static_cast<uint32_t>(reader.readI32(status));
  words[4] = reader.readU32(status);
  for (uint32_t& v : values) v = reader.readU32(status);
  identifier.readExternal(reader, status);
}

}  // namespace nVQTESSL100
