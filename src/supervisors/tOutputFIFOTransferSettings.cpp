/*
 * Copies and serializes the settings of the two output transfers. In each class the write and read
 * methods must list the fields in the same order and with the same widths, because the stream
 * carries no field names here. The copy constructors call operator=, so a new field has to be
 * added there as well as to the write and read pair.
 */
#include "supervisors/tOutputFIFOTransferSettings.h"

namespace nVQTESSL100 {

tOutputFIFOTransferSettings& tOutputFIFOTransferSettings::operator=(const tOutputFIFOTransferSettings& other) {
  if (this == &other) return *this;
  bytesPerWrite = other.bytesPerWrite;
  bytesPerSet = other.bytesPerSet;
  finite = other.finite;
  totalSets = other.totalSets;
  timingSupervisorID = other.timingSupervisorID;
  secondPeerID = other.secondPeerID;
  // The frame's own part is assigned through the base class; without this call, plain assignment
  // would copy only the fields above.
  tSettingsFrame::operator=(other);
  return *this;
}

void tOutputFIFOTransferSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeU32(bytesPerWrite, status);
  writer.writeU32(bytesPerSet, status);
  writer.writeU32(finite, status);
  writer.writeU64(totalSets, status);
  writer.writeU32(timingSupervisorID, status);
  writer.writeU32(secondPeerID, status);
}

// Fields are overwritten as they are read, so a failure midway does not bring back the earlier
// values.
void tOutputFIFOTransferSettings::readFields(iObjectReader& reader, int32_t& status) {
  bytesPerWrite = reader.readU32(status);
  bytesPerSet = reader.readU32(status);
  finite = reader.readU32(status);
  // The only 64-bit field; reading it as 32 bits would shift both ids after it.
  totalSets = reader.readU64(status);
  timingSupervisorID = reader.readU32(status);
  secondPeerID = reader.readU32(status);
}

tOutputDMATransferSettings& tOutputDMATransferSettings::operator=(const tOutputDMATransferSettings& other) {
  if (this == &other) return *this;
  word0 = other.word0;
  word1 = other.word1;
  word2 = other.word2;
  word3 = other.word3;
  word4 = other.word4;
  for (uint32_t i = 0; i < kPeerCount; ++i) peers[i] = other.peers[i];
  identifier = other.identifier;
  trailingID = other.trailingID;
  tSettingsFrame::operator=(other);
  return *this;
}

void tOutputDMATransferSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeI32(word0, status);
  writer.writeU32(word1, status);
  writer.writeI32(word2, status);
  writer.writeU32(word3, status);
  writer.writeU32(word4, status);
  for (uint32_t peer : peers) writer.writeU32(peer, status);
  // The identifier writes its own fields in between, so trailingID can be found only after the
  // identifier has been read in full.
  identifier.writeExternal(writer, status);
  writer.writeU32(trailingID, status);
}

void tOutputDMATransferSettings::readFields(iObjectReader& reader, int32_t& status) {
  word0 = reader.readI32(status);
  word1 = reader.readU32(status);
  word2 = reader.readI32(status);
  word3 = reader.readU32(status);
  word4 = reader.readU32(status);
  for (uint32_t& peer : peers) peer = reader.readU32(status);
  identifier.readExternal(reader, status);
  trailingID = reader.readU32(status);
}

}  // namespace nVQTESSL100
