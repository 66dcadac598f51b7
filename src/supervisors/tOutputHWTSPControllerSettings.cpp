/*
 * Copies and serializes the settings of a hardware-timed single-point output task.
 */
#include "supervisors/tOutputHWTSPControllerSettings.h"

namespace nVQTESSL100 {

tOutputHWTSPControllerSettings& tOutputHWTSPControllerSettings::operator=(
    const tOutputHWTSPControllerSettings& other) {
  if (this == &other) return *this;
  record = other.record;
  primitiveIdentifier = other.primitiveIdentifier;
  // A member added to the class must be copied here too, because the copy constructor relies on
  // this operator.
  for (uint32_t i = 0; i < kPeerCount; ++i) peers[i] = other.peers[i];
  noStatusChecks = other.noStatusChecks;
  tSettingsFrame::operator=(other);
  return *this;
}

void tOutputHWTSPControllerSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  record.writeExternal(writer, status);
  primitiveIdentifier.writeExternal(writer, status);
  for (uint32_t peer : peers) writer.writeU32(peer, status);
  writer.writeU32(noStatusChecks, status);
}

// The order must match writeFields exactly: the peer ids are stored without a count, so a changed
// kPeerCount would shift noStatusChecks.
void tOutputHWTSPControllerSettings::readFields(iObjectReader& reader, int32_t& status) {
  record.readExternal(reader, status);
  primitiveIdentifier.readExternal(reader, status);
  for (uint32_t& peer : peers) peer = reader.readU32(status);
  noStatusChecks = reader.readU32(status);
}

}  // namespace nVQTESSL100
