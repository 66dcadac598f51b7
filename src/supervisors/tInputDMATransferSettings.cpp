/*
 * Copies the settings of a bulk input transfer and turns them into a flat sequence of values and
 * back. Both directions pass over the same fields in the same order, and the shared frame part is
 * left to tSettingsFrame.
 */
#include "supervisors/tInputDMATransferSettings.h"

namespace nVQTESSL100 {

// tObject is a virtual base, so this constructor has to initialise it itself; the fields then come
// from the assignment operator.
tInputDMATransferSettings::tInputDMATransferSettings(const tInputDMATransferSettings& other)
    : tObject(), tSettingsFrame(other) {
  *this = other;
}

tInputDMATransferSettings& tInputDMATransferSettings::operator=(const tInputDMATransferSettings& other) {
  if (this == &other) return *this;
  completionMode = other.completionMode;
  secondWord = other.secondWord;
  coordinatorSupervisorID = other.coordinatorSupervisorID;
  timingSupervisorID = other.timingSupervisorID;
  endpointIdentifier = other.endpointIdentifier;
  sampleSize = other.sampleSize;
  tSettingsFrame::operator=(other);
  return *this;
}

void tInputDMATransferSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeI32(completionMode, status);
  writer.writeU32(secondWord, status);
  writer.writeU32(coordinatorSupervisorID, status);
  writer.writeU32(timingSupervisorID, status);
  endpointIdentifier.writeExternal(writer, status);
  writer.writeU32(sampleSize, status);
}

// The stream carries no field names here, so a field added or moved must change in writeFields at
// the same position.
void tInputDMATransferSettings::readFields(iObjectReader& reader, int32_t& status) {
  completionMode = reader.readI32(status);
  secondWord = reader.readU32(status);
  coordinatorSupervisorID = reader.readU32(status);
  timingSupervisorID = reader.readU32(status);
  endpointIdentifier.readExternal(reader, status);
  sampleSize = reader.readU32(status);
}

}  // namespace nVQTESSL100
