/*
 * Copies, checks and serialises a list of bank entries. The checking methods hand their work to
 * the list under this class's source name. writeFields and readFields mirror each other field by
 * field, so a change to one needs the same change in the other.
 */
#include "supervisors/tAOBankSettings.h"

#include "support/status.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tAOBankSettings";
}  // namespace

tAOBankSettings& tAOBankSettings::operator=(const tAOBankSettings& other) {
  if (this == &other) return *this;
  // The result is not tested here; isSound and validate ask the list itself.
  _entries.assign(other._entries);
  tSettingsFrame::operator=(other);
  return *this;
}

void tAOBankSettings::validate(tStatus2& status) const { _entries.validate(status, kSource); }

uint32_t tAOBankSettings::getEntryCount(tStatus2& status) const { return _entries.checkedSize(status, kSource); }

const tAOBankEntry* tAOBankSettings::getChannelEntry(uint32_t index, tStatus2& status) const {
  return _entries.checkedEntry(index, status, kSource);
}

void tAOBankSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeU32(_entries.size(), status);
  for (uint32_t i = 0; i < _entries.size() && status >= 0; ++i) {
    writer.writeU32(_entries[i].b0, status);
    writer.writeI32(_entries[i].b1, status);
    _entries[i].identifier.writeExternal(writer, status);
  }
}

void tAOBankSettings::readFields(iObjectReader& reader, int32_t& status) {
  _entries.clear();
  const uint32_t count = reader.readU32(status);
  if (status < 0) return;
  // The count is outside input: it is checked before anything is grown.
  if (count > kMaxEntries) {
    // A count of 64 still passes; 65 ends here, with the list already cleared.
    setStatus(tStatusRef::of(status), kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  if (!_entries.resize(count)) {
    setStatus(tStatusRef::of(status), kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  // A failure in the second of 3 entries ends the loop with the list still 3 long and the third
  // unread.
  for (uint32_t i = 0; i < count && status >= 0; ++i) {
    _entries[i].b0 = reader.readU32(status);
    _entries[i].b1 = reader.readI32(status);
    _entries[i].identifier.readExternal(reader, status);
  }
}

}  // namespace nVQTESSL100
