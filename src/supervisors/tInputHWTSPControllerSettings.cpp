/*
 * Copies the settings of a hardware-timed single-point input task and streams them out and in. The
 * record goes through a value adapter over the same stream, while the remaining fields use the
 * stream directly.
 */
#include "supervisors/tInputHWTSPControllerSettings.h"

#include "supervisors/tBrokerValueStreams.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tInputHWTSPControllerSettings";
}  // namespace

tInputHWTSPControllerSettings& tInputHWTSPControllerSettings::operator=(const tInputHWTSPControllerSettings& other) {
  if (this == &other) return *this;
  record = other.record;
  primitiveIdentifier = other.primitiveIdentifier;
  peer1 = other.peer1;
  peer2 = other.peer2;
  noStatusChecks = other.noStatusChecks;
  tSettingsFrame::operator=(other);
  return *this;
}

void tInputHWTSPControllerSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  tBrokerValueWriter values(writer, kSource);
  record.writeExternal(values, status);
  // A record that failed to write ends the form here, so no identifier or words follow it.
  if (status < 0) return;
  primitiveIdentifier.writeExternal(writer, status);
  writer.writeU32(peer1, status);
  writer.writeU32(peer2, status);
  writer.writeU32(noStatusChecks, status);
}

void tInputHWTSPControllerSettings::readFields(iObjectReader& reader, int32_t& status) {
  tBrokerValueReader values(reader, kSource);
  record.readExternal(values, status);
  // After a failed record the identifier and the three words keep their earlier values; a reader
  // must not take them as loaded.
  if (status < 0) return;
  primitiveIdentifier.readExternal(reader, status);
  peer1 = reader.readU32(status);
  peer2 = reader.readU32(status);
  noStatusChecks = reader.readU32(status);
}

}  // namespace nVQTESSL100
