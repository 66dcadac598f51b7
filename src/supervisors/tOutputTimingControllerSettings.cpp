/*
 * Copies and serializes the settings of an output timing task, passing the record through a broker
 * value adapter and the other members directly through the object stream.
 */
#include "supervisors/tOutputTimingControllerSettings.h"

#include "supervisors/tBrokerValueStreams.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tOutputTimingControllerSettings";
}  // namespace

tOutputTimingControllerSettings::tOutputTimingControllerSettings(const tOutputTimingControllerSettings& other)
    : tObject(), tSettingsFrame(other) {
  *this = other;
}

tOutputTimingControllerSettings& tOutputTimingControllerSettings::operator=(
    const tOutputTimingControllerSettings& other) {
  if (this == &other) return *this;
  record = other.record;
  primitiveIdentifier = other.primitiveIdentifier;
  fieldA = other.fieldA;
  fixedUpdateInterval = other.fixedUpdateInterval;
  refuseCommit = other.refuseCommit;
  fieldD = other.fieldD;
  tSettingsFrame::operator=(other);
  return *this;
}

void tOutputTimingControllerSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  // The adapter wraps the same writer, so the record comes first and the identifier and four words
  // follow it.
  tBrokerValueWriter values(writer, kSource);
  record.writeExternal(values, status);
  // A negative status ends the write after the record; zero or a positive status goes on.
  if (status < 0) return;
  primitiveIdentifier.writeExternal(writer, status);
  writer.writeU32(fieldA, status);
  writer.writeU32(fixedUpdateInterval, status);
  writer.writeU32(refuseCommit, status);
  writer.writeU32(fieldD, status);
}

// Reads in the order writeFields uses, so a change to either must be made in both.
void tOutputTimingControllerSettings::readFields(iObjectReader& reader, int32_t& status) {
  tBrokerValueReader values(reader, kSource);
  record.readExternal(values, status);
  // When the record fails, the identifier and the four words keep their previous values.
  if (status < 0) return;
  primitiveIdentifier.readExternal(reader, status);
  fieldA = reader.readU32(status);
  fixedUpdateInterval = reader.readU32(status);
  refuseCommit = reader.readU32(status);
  fieldD = reader.readU32(status);
}

}  // namespace nVQTESSL100
