/*
 * Copies two settings records and moves them to and from their external form. Copying has no
 * status to report to, so a list that could not get memory stays marked as failed and is found
 * later through isSound or validate. The write and read methods mirror each other field by field:
 * a change of order or width in one needs the same change in the other.
 */
#include "supervisors/tAO_DACSettings.h"

#include "support/status.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tAO_DACSettings";
}  // namespace

tAO_DACChannelEntry& tAO_DACChannelEntry::operator=(const tAO_DACChannelEntry& other) {
  if (this == &other) return *this;
  s0 = other.s0;
  s1 = other.s1;
  s2 = other.s2;
  s3 = other.s3;
  s4 = other.s4;
  s5 = other.s5;
  identifier = other.identifier;
  return *this;
}

// The casts keep the bit pattern, so a setting of -1 goes out as 0xFFFFFFFF.
void tAO_DACChannelEntry::channelSettings(nVQTESSP100::tAO_DACSettings& values) const {
  values[0] = s0;
  values[1] = static_cast<uint32_t>(s1);
  values[2] = static_cast<uint32_t>(s2);
  values[3] = static_cast<uint32_t>(s3);
  values[4] = static_cast<uint32_t>(s4);
  values[5] = static_cast<uint32_t>(s5);
}

// ---- tAORefactorDACSettings

tAORefactorDACSettings::tAORefactorDACSettings(const tAORefactorDACSettings& other)
    : tObject(), tSettingsFrame(other) {
  *this = other;
}

tAORefactorDACSettings& tAORefactorDACSettings::operator=(const tAORefactorDACSettings& other) {
  if (this == &other) return *this;
  // The result is not looked at here: after a failure the list is empty and marked failed, and
  // getEntryCount gives 0 with kErrOutOfMemory.
  _entries.assign(other._entries);
  for (uint32_t i = 0; i < kPeerCount; ++i) _peers[i] = other._peers[i];
  tSettingsFrame::operator=(other);
  return *this;
}

bool tAORefactorDACSettings::isSound() const { return _entries.isSound(); }

void tAORefactorDACSettings::validate(tStatus2& status) const { _entries.validate(status, kSource); }

uint32_t tAORefactorDACSettings::getEntryCount(tStatus2& status) const { return _entries.checkedSize(status, kSource); }

// The whole record is validated before the index is looked at, so a loop over the entries takes
// quadratic time: with 1024 entries, about a million identifier checks.
const tAO_DACChannelEntry* tAORefactorDACSettings::getEntry(uint32_t index, tStatus2& status) const {
  return _entries.checkedEntry(index, status, kSource);
}

void tAORefactorDACSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeU32(_entries.size(), status);
  for (uint32_t i = 0; i < _entries.size() && status >= 0; ++i) {
    const tAO_DACChannelEntry& e = _entries[i];
    writer.writeU32(e.s0, status);
    writer.writeI32(e.s1, status);
    writer.writeI32(e.s2, status);
    writer.writeI32(e.s3, status);
    writer.writeI32(e.s4, status);
    writer.writeI32(e.s5, status);
    e.identifier.writeExternal(writer, status);
  }
  for (uint32_t i = 0; i < 3; ++i) writer.writeU32(_peers[i], status);
}

void tAORefactorDACSettings::readFields(iObjectReader& reader, int32_t& status) {
  // Besides dropping old entries, this lifts an earlier failure, so the record can be filled
  // again.
  _entries.clear();
  const uint32_t count = reader.readU32(status);
  if (status < 0) return;
  // The count is outside input: it is checked before anything is grown.
  if (count > kMaxEntries) {
    setStatus(tStatusRef::of(status), kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  // A count of 0 succeeds without allocating. Otherwise the entries start with their defaults, and
  // a read that fails early still leaves count entries, so the caller must go by status.
  if (!_entries.resize(count)) {
    setStatus(tStatusRef::of(status), kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  for (uint32_t i = 0; i < count && status >= 0; ++i) {
    tAO_DACChannelEntry& e = _entries[i];
    e.s0 = reader.readU32(status);
    e.s1 = reader.readI32(status);
    e.s2 = reader.readI32(status);
    e.s3 = reader.readI32(status);
    e.s4 = reader.readI32(status);
    e.s5 = reader.readI32(status);
    e.identifier.readExternal(reader, status);
  }
  for (uint32_t i = 0; i < 3; ++i) {
    // A failed read leaves the peer id as it was.
    const uint32_t id = reader.readU32(status);
    if (status >= 0) _peers[i] = id;
  }
}

// ---- tAORefactorMemoryMappedSettings

tAORefactorMemoryMappedSettings::tAORefactorMemoryMappedSettings(const tAORefactorMemoryMappedSettings& other)
    : tObject(), tSettingsFrame(other) {
  *this = other;
}

// The source must not be _words itself, because the list is emptied before the source is read; the
// self-assignment test in operator= ensures that.
bool tAORefactorMemoryMappedSettings::copyWords(const tVector<uint32_t>& from) {
  _words.clear();
  if (!_words.reserve(from.size())) return false;
  for (uint32_t word : from) _words.push_back(word);
  return true;
}

tAORefactorMemoryMappedSettings& tAORefactorMemoryMappedSettings::operator=(
    const tAORefactorMemoryMappedSettings& other) {
  if (this == &other) return *this;
  word0 = other.word0;
  word1 = other.word1;
  half = other.half;
  word2 = other.word2;
  word3 = other.word3;
  copyWords(other._words);
  tSettingsFrame::operator=(other);
  return *this;
}

void tAORefactorMemoryMappedSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeU32(word0, status);
  writer.writeU32(word1, status);
  writer.writeU16(half, status);
  writer.writeU32(word2, status);
  writer.writeU32(static_cast<uint32_t>(_words.size()), status);
  for (uint32_t word : _words) writer.writeU32(word, status);
  writer.writeU32(word3, status);
}

// The scalars wait in locals until the last read has succeeded, so a short input cannot leave some
// of them new and others old. An error up to the count check leaves the whole record untouched.
void tAORefactorMemoryMappedSettings::readFields(iObjectReader& reader, int32_t& status) {
  const uint32_t w0 = reader.readU32(status);
  const uint32_t w1 = reader.readU32(status);
  const uint16_t h = reader.readU16(status);
  const uint32_t w2 = reader.readU32(status);
  const uint32_t count = reader.readU32(status);
  if (status < 0) return;
  if (count > kMaxWords) {
    setStatus(tStatusRef::of(status), kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  _words.clear();
  if (!_words.reserve(count)) return;  // the failed list is reported by the frame
  for (uint32_t i = 0; i < count && status >= 0; ++i) {
    const uint32_t word = reader.readU32(status);
    if (status >= 0) _words.push_back(word);
  }
  const uint32_t w3 = reader.readU32(status);
  if (status < 0) return;
  word0 = w0;
  word1 = w1;
  half = h;
  word2 = w2;
  word3 = w3;
}

}  // namespace nVQTESSL100
