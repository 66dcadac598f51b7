#include "supervisors/tAIScanningFrontEndSettings.h"

#include "support/status.h"
#include "support/tStatusRecord.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tAIScanningFrontEndSettings";
}  // namespace

tAIScanningFrontEndSettings::tAIScanningFrontEndSettings(const tAIScanningFrontEndSettings& other)
    : tObject(), tSettingsFrame(other) {
  *this = other;
}

tAIScanningFrontEndSettings& tAIScanningFrontEndSettings::operator=(const tAIScanningFrontEndSettings& other) {
  if (this == &other) return *this;
  // The list's copy does not look at the other list's failure byte: a list
  // that lost a record is no copy either.
  _copyFailed = !channelList.assign(other.channelList) || !other.isSound();
  identifier = other.identifier;
  controlEnabled = other.controlEnabled;
  secondWord = other.secondWord;
  thirdWord = other.thirdWord;
  tSettingsFrame::operator=(other);
  return *this;
}

void tAIScanningFrontEndSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  channelList.writeExternal(writer, status);
  if (status < 0) return;
  identifier.writeExternal(writer, status);
  writer.writeU32(controlEnabled, status);
  writer.writeU32(secondWord, status);
  writer.writeU32(thirdWord, status);
}

void tAIScanningFrontEndSettings::readFields(iObjectReader& reader, int32_t& status) {
  channelList.readExternal(reader, status);
  if (status < 0) return;
  identifier.readExternal(reader, status);
  controlEnabled = reader.readU32(status);
  secondWord = reader.readU32(status);
  thirdWord = reader.readU32(status);
}

// Read whole into a fresh record, then taken over: the list by exchange
// (nothing to allocate), the identifier by copy (its name may fail, which
// leaves the record unsound and is reported).
void tAIScanningFrontEndSettings::readExternal(iObjectReader& reader, int32_t& status) {
  if (status < 0) return;
  if (!isSound()) {
    setStatus(tStatusRef::of(status), kErrOutOfMemory, kSettingsFrameSource, __LINE__);
    return;
  }
  tAIScanningFrontEndSettings read;
  read.tSettingsFrame::readExternal(reader, status);
  if (status < 0) return;
  channelList.swap(read.channelList);
  identifier = read.identifier;
  controlEnabled = read.controlEnabled;
  secondWord = read.secondWord;
  thirdWord = read.thirdWord;
  setRuntimePrimitiveID(read.getRuntimePrimitiveID());
  if (!isSound()) setStatus(tStatusRef::of(status), kErrOutOfMemory, kSource, __LINE__);
}

}  // namespace nVQTESSL100
