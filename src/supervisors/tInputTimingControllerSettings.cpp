/*
 * Copies the input timing controller's settings and streams them as the record followed by the
 * identification block. Reading must take the words in the order they were written, since nothing
 * in these calls labels them.
 */
#include "supervisors/tInputTimingControllerSettings.h"

#include "supervisors/tBrokerValueStreams.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kSource = "tInputTimingControllerSettings";

}  // namespace

tInputTimingControllerSettings::tInputTimingControllerSettings(const tInputTimingControllerSettings& other)
    : tObject(), tSettingsFrame(other) {
  *this = other;
}

tInputTimingControllerSettings& tInputTimingControllerSettings::operator=(
    const tInputTimingControllerSettings& other) {
  if (this == &other) return *this;
  record = other.record;
  // The block is copied member by member, so a field added to it must also be added here, and to
  // writeFields and readFields if it is to be streamed.
  block.primitiveIdentifier = other.block.primitiveIdentifier;
  block.auxWord0 = other.block.auxWord0;
  block.lockRate = other.block.lockRate;
  block.refuseCommit = other.block.refuseCommit;
  block.countArgument = other.block.countArgument;
  block.auxWord4 = other.block.auxWord4;
  tSettingsFrame::operator=(other);
  return *this;
}

void tInputTimingControllerSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  tBrokerValueWriter values(writer, kSource);
  record.writeExternal(values, status);
  // A failed record ends the write before any of the block is sent.
  if (status < 0) return;
  block.primitiveIdentifier.writeExternal(writer, status);
  writer.writeU32(block.auxWord0, status);
  writer.writeU32(block.lockRate, status);
  writer.writeU32(block.refuseCommit, status);
  writer.writeU32(block.countArgument, status);
  writer.writeU32(block.auxWord4, status);
}

void tInputTimingControllerSettings::readFields(iObjectReader& reader, int32_t& status) {
  tBrokerValueReader values(reader, kSource);
  record.readExternal(values, status);
  if (status < 0) return;
  block.primitiveIdentifier.readExternal(reader, status);
  // These words go straight into the block, without locals in between, so after a failed read the
  // block may no longer hold its earlier values. Callers must check the status before using it.
  block.auxWord0 = reader.readU32(status);
  block.lockRate = reader.readU32(status);
  block.refuseCommit = reader.readU32(status);
  block.countArgument = reader.readU32(status);
  block.auxWord4 = reader.readU32(status);
}

}  // namespace nVQTESSL100
