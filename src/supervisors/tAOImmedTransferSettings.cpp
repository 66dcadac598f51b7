/*
 * Copies, serializes and converts the settings of an immediate AO transfer. The writer and reader
 * share one fixed field order and must be changed together. The factory name is the one field
 * whose copy can fail, so _nameFailed travels with it and feeds isSound.
 */
#include "supervisors/tAOImmedTransferSettings.h"

namespace nVQTESSL100 {

// Goes through the assignment operator so that the handling of a failed name exists once.
tAOImmedTransferSettings::tAOImmedTransferSettings(const tAOImmedTransferSettings& other)
    : tObject(), tSettingsFrame(other) {
  *this = other;
}

tAOImmedTransferSettings& tAOImmedTransferSettings::operator=(const tAOImmedTransferSettings& other) {
  if (this == &other) return *this;
  stride = other.stride;
  bankUpdate = other.bankUpdate;
  bankUpdateSuppress = other.bankUpdateSuppress;
  updateMask = other.updateMask;
  dacSupervisorID = other.dacSupervisorID;
  spare6 = other.spare6;
  // For an unsound source the assign is skipped: the old text stays, but isSound turns false.
  _nameFailed = !other.isSound() || !_factoryName.assign(other._factoryName.c_str(), other._factoryName.size());
  noSoftwareAction = other.noSoftwareAction;
  spare9 = other.spare9;
  bankSupervisorID = other.bankSupervisorID;
  tSettingsFrame::operator=(other);
  return *this;
}

// The positions matter because the primitive reads them by index. With stride 2, bankUpdate 1 and
// bankUpdateSuppress 0 the words start 2, 1, 0, which asks for an update if a bank object is set.
void tAOImmedTransferSettings::primitiveWords(tAOTransferWords& words) const {
  words[0] = stride;
  words[1] = bankUpdate;
  words[2] = bankUpdateSuppress;
  words[3] = updateMask;
}

void tAOImmedTransferSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeU32(stride, status);
  writer.writeU32(bankUpdate, status);
  writer.writeU32(bankUpdateSuppress, status);
  // The mask is 16 bits wide in the record, and widens to 32 bits only in primitiveWords.
  writer.writeU16(updateMask, status);
  writer.writeU32(dacSupervisorID, status);
  writer.writeU32(spare6, status);
  writer.writeString(_factoryName.c_str(), _factoryName.size(), status);
  writer.writeU32(noSoftwareAction, status);
  writer.writeU32(spare9, status);
  writer.writeU32(bankSupervisorID, status);
}

void tAOImmedTransferSettings::readFields(iObjectReader& reader, int32_t& status) {
  const uint32_t f1 = reader.readU32(status);
  const uint32_t f2 = reader.readU32(status);
  const uint32_t f3 = reader.readU32(status);
  const uint16_t f4 = reader.readU16(status);
  const uint32_t f5 = reader.readU32(status);
  const uint32_t f6 = reader.readU32(status);
  // Stops before the string because readString writes straight into the member, unlike the numbers
  // held in locals.
  if (status < 0) return;
  reader.readString(_factoryName, status);
  _nameFailed = _factoryName.failed();
  const uint32_t f8 = reader.readU32(status);
  const uint32_t f9 = reader.readU32(status);
  const uint32_t f10 = reader.readU32(status);
  // The numeric fields change together or not at all: an error in any read leaves their earlier
  // values.
  if (status < 0) return;
  stride = f1;
  bankUpdate = f2;
  bankUpdateSuppress = f3;
  updateMask = f4;
  dacSupervisorID = f5;
  spare6 = f6;
  noSoftwareAction = f8;
  spare9 = f9;
  bankSupervisorID = f10;
}

}  // namespace nVQTESSL100
