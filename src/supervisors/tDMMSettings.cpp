/*
 * Copies a multimeter task's settings and moves them through the broker's writer and reader.
 * writeFields and readFields must keep the same field order, because neither checks which field it
 * has reached.
 */
#include "supervisors/tDMMSettings.h"

namespace nVQTESSL100 {

tDMMSettings& tDMMSettings::operator=(const tDMMSettings& other) {
  if (this == &other) return *this;
  configuration[0] = other.configuration[0];
  configuration[1] = other.configuration[1];
  identifier = other.identifier;
  for (uint32_t i = 0; i < kValueCount; ++i) values[i] = other.values[i];
  // The base part is assigned separately, since the member copies above do not reach it.
  tSettingsFrame::operator=(other);
  return *this;
}

void tDMMSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeU32(configuration[0], status);
  writer.writeU32(configuration[1], status);
  identifier.writeExternal(writer, status);
  for (uint32_t v : values) writer.writeU32(v, status);
}

void tDMMSettings::readFields(iObjectReader& reader, int32_t& status) {
  configuration[0] = reader.readU32(status);
  configuration[1] = reader.readU32(status);
  identifier.readExternal(reader, status);
  for (uint32_t& v : values) v = reader.readU32(status);
}

}  // namespace nVQTESSL100
