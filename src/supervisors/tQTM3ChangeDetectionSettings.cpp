/*
 * Copies change-detection settings and converts them to and from an external form without tags or
 * lengths of its own. Writer and reader must therefore keep the same order and widths, with the
 * identifier between the record and the four trailing words.
 */
#include "supervisors/tQTM3ChangeDetectionSettings.h"

#include <initializer_list>

namespace nVQTESSL100 {

tQTM3ChangeDetectionSettings& tQTM3ChangeDetectionSettings::operator=(const tQTM3ChangeDetectionSettings& other) {
  record = other.record;
  _identifier = other._identifier;
  schedulerActionSupervisorID = other.schedulerActionSupervisorID;
  digReadableSupervisorID = other.digReadableSupervisorID;
  thirdWord = other.thirdWord;
  fourthWord = other.fourthWord;
  // The base part needs its own call, because a hand-written assignment copies nothing implicitly.
  tSettingsFrame::operator=(other);
  return *this;
}

void tQTM3ChangeDetectionSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeU32(record.interruptsEnabled, status);
  // Goes out signed although the record holds it unsigned: 0xFFFFFFFF is written as -1, and
  // setWaitMode turns -1 back into 0xFFFFFFFF.
  writer.writeI32(waitMode(), status);
  for (uint32_t word : {record.pollInterval, record.port0Rising, record.port0Falling}) writer.writeU32(word, status);
  writer.writeU16(record.pfiRising, status);
  writer.writeU16(record.pfiFalling, status);
  writer.writeU32(record.sampleSize, status);
  writer.writeU32(record.finite, status);
  writer.writeU64(record.sampleLimit, status);
  _identifier.writeExternal(writer, status);
  for (uint32_t word : {schedulerActionSupervisorID, digReadableSupervisorID, thirdWord, fourthWord})
    writer.writeU32(word, status);
}

void tQTM3ChangeDetectionSettings::readFields(iObjectReader& reader, int32_t& status) {
  record.interruptsEnabled = reader.readU32(status);
  setWaitMode(reader.readI32(status));
  for (uint32_t* word : {&record.pollInterval, &record.port0Rising, &record.port0Falling})
    *word = reader.readU32(status);
  record.pfiRising = reader.readU16(status);
  record.pfiFalling = reader.readU16(status);
  record.sampleSize = reader.readU32(status);
  record.finite = reader.readU32(status);
  record.sampleLimit = reader.readU64(status);
  _identifier.readExternal(reader, status);
  // Pointers let the loop store into the members; their order must match the list in writeFields.
  for (uint32_t* word : {&schedulerActionSupervisorID, &digReadableSupervisorID, &thirdWord, &fourthWord})
    *word = reader.readU32(status);
}

}  // namespace nVQTESSL100
