/*
 * Copies the settings of a software-timed input transfer and moves them to and from an object
 * stream. The write and read paths use the same sequence, so a change to one needs the same change
 * in the other. A flag beside the values records whether the factory name could be stored, and a
 * copy takes over that failure from its source.
 */
#include "supervisors/tInputImmediateTransferSettings.h"

#include "supervisors/tBrokerValueStreams.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kSource = "tInputImmediateTransferSettings";

}  // namespace

// An empty name still holds its terminating byte; one that cannot have it
// fails the record.
tInputImmediateTransferSettings::tInputImmediateTransferSettings() { _nameFailed = !_factoryName.assign(""); }

tInputImmediateTransferSettings::tInputImmediateTransferSettings(const tInputImmediateTransferSettings& other)
    : tObject(), tSettingsFrame(other) {
  *this = other;
}

tInputImmediateTransferSettings& tInputImmediateTransferSettings::operator=(
    const tInputImmediateTransferSettings& other) {
  if (this == &other) return *this;
  record = other.record;
  primitiveIdentifier = other.primitiveIdentifier;
  timingSupervisorID = other.timingSupervisorID;
  // The soundness test comes first: copying an unsound record, even one where only the identifier
  // failed, marks this one failed too and leaves the old name in place.
  _nameFailed = !other.isSound() || !_factoryName.assign(other._factoryName.c_str(), other._factoryName.size());
  spare1 = other.spare1;
  noDoneAction = other.noDoneAction;
  spare2 = other.spare2;
  tSettingsFrame::operator=(other);
  return *this;
}

void tInputImmediateTransferSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  tBrokerValueWriter values(writer, kSource);
  record.writeExternal(values, status);
  if (status < 0) return;
  primitiveIdentifier.writeExternal(writer, status);
  writer.writeU32(timingSupervisorID, status);
  writer.writeString(_factoryName.c_str(), _factoryName.size(), status);
  writer.writeU32(spare1, status);
  writer.writeU32(noDoneAction, status);
  writer.writeU32(spare2, status);
}

void tInputImmediateTransferSettings::readFields(iObjectReader& reader, int32_t& status) {
  tBrokerValueReader values(reader, kSource);
  record.readExternal(values, status);
  if (status < 0) return;
  primitiveIdentifier.readExternal(reader, status);
  const uint32_t timing = reader.readU32(status);
  if (status < 0) return;
  reader.readString(_factoryName, status);
  _nameFailed = _factoryName.failed();
  // The numeric words wait in locals until the last status check, so a failed read keeps their old
  // values. The record, identifier and name may already have changed by then.
  const uint32_t s1 = reader.readU32(status);
  const uint32_t noDone = reader.readU32(status);
  const uint32_t s2 = reader.readU32(status);
  if (status < 0) return;
  timingSupervisorID = timing;
  spare1 = s1;
  noDoneAction = noDone;
  spare2 = s2;
}

}  // namespace nVQTESSL100
