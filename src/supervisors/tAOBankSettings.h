// The settings of a Garnet task's AO banks: one entry per bank, in the
// order the bank supervisor reserves, commits and updates them: two bank
// settings (b1 chooses how the bank takes new values: 0 paced by the pushed
// status, 1 mode register 1, others mode register 0 without a slot) and the
// identifier of the bank's "AOBank" resource.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "supervisors/tAO_DACSettings.h"
#include "supervisors/tSettingsFrame.h"
#include "support/moduleNew.h"

namespace nVQTESSL100 {

struct tAOBankEntry : tModuleObject {
  uint32_t b0 = 0;
  int32_t b1 = 0;
  tGeneralIdentifier identifier;

  tAOBankEntry() = default;
  tAOBankEntry(const tAOBankEntry&) = delete;
  tAOBankEntry& operator=(const tAOBankEntry& other) {
    if (this == &other) return *this;
    b0 = other.b0;
    b1 = other.b1;
    identifier = other.identifier;
    return *this;
  }
  // The two settings in the order the bank primitive takes them.
  void bankSettings(uint32_t (&values)[2]) const {
    values[0] = b0;
    values[1] = static_cast<uint32_t>(b1);
  }
};

class tAOBankSettings : public tSettingsFrame<tAOBankSettings> {
 public:
  // Most entries an external form may announce: more banks than any board
  // has, few enough that a hostile count cannot exhaust memory.
  static constexpr uint32_t kMaxEntries = 64;

  tAOBankSettings() = default;
  tAOBankSettings(const tAOBankSettings& other) : tObject(), tSettingsFrame(other) { *this = other; }
  tAOBankSettings& operator=(const tAOBankSettings& other);

  // A failed container (the list or an entry's identifier):
  // kErrOutOfMemory, for as long as it lasts.
  void validate(tStatus2& status) const;
  uint32_t getEntryCount(tStatus2& status) const;
  // Null with kErrIndexOutOfRange past the last entry.
  const tAOBankEntry* getChannelEntry(uint32_t index, tStatus2& status) const;

  // Building a record (the harness, tests): false without memory.
  bool setEntryCount(uint32_t count) { return _entries.resize(count); }
  tAOBankEntry& entry(uint32_t index) { return _entries[index]; }

  bool isSound() const { return _entries.isSound(); }
  // Count, then per bank b0 (unsigned), b1 (signed) and the identifier.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  VQ_OBJECT_CASTS(tAOBankSettings, tSettingsFrame<tAOBankSettings>)

 private:
  tSettingsEntryList<tAOBankEntry> _entries;
};

}  // namespace nVQTESSL100
