// The settings records of an analog-output task's channels: one entry per
// AO channel in task channel order (the six channel settings the channel
// primitive's setSettings takes, and the identifier of the channel's AO_DAC
// resource), and the memory-mapped AO record that the framework creates and
// carries but nothing here reads.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "primitives/ao/iAO_DACPrimitive.h"
#include "supervisors/tSettingsFrame.h"
#include "support/moduleNew.h"
#include "support/status.h"
#include "support/tVector.h"

namespace nVQTESSL100 {

struct tAO_DACChannelEntry : tModuleObject {
  uint32_t s0 = 0;
  int32_t s1 = 0;
  int32_t s2 = 1;
  int32_t s3 = 0;
  int32_t s4 = 0;  // mode
  int32_t s5 = 7;  // source
  tGeneralIdentifier identifier;

  tAO_DACChannelEntry() = default;
  tAO_DACChannelEntry(const tAO_DACChannelEntry&) = delete;
  tAO_DACChannelEntry& operator=(const tAO_DACChannelEntry& other);

  // The six values in the order the channel primitive takes them.
  void channelSettings(nVQTESSP100::tAO_DACSettings& values) const;
};

// The entries of a settings record (AO channels, AO banks), owned; a
// growth that cannot get memory fails the list (and leaves it empty) until
// it is emptied or assigned again. tEntry: default-constructible with
// copy-assignment.
template <class tEntry>
class tSettingsEntryList {
 public:
  tSettingsEntryList() = default;
  ~tSettingsEntryList() { release(); }
  tSettingsEntryList(const tSettingsEntryList&) = delete;
  tSettingsEntryList& operator=(const tSettingsEntryList&) = delete;

  // Default entries; false (and failed) without memory.
  bool resize(uint32_t count) {
    if (count == _count && !_failed) return true;
    tEntry* fresh = nullptr;
    if (count != 0) {
      fresh = new tEntry[count];
      if (fresh == nullptr) {
        release();
        _failed = true;
        return false;
      }
      const uint32_t kept = count < _count ? count : _count;
      for (uint32_t i = 0; i < kept; ++i) fresh[i] = _entries[i];
    }
    release();
    _entries = fresh;
    _count = count;
    _failed = false;
    return true;
  }
  bool assign(const tSettingsEntryList& other) {
    if (this == &other) return !_failed;
    if (other._failed) {
      release();
      _failed = true;
      return false;
    }
    release();
    _failed = false;
    if (!resize(other._count)) return false;
    for (uint32_t i = 0; i < _count; ++i) _entries[i] = other._entries[i];
    return true;
  }
  void clear() {
    release();
    _failed = false;
  }

  uint32_t size() const { return _count; }
  bool failed() const { return _failed; }
  tEntry& operator[](uint32_t i) { return _entries[i]; }
  const tEntry& operator[](uint32_t i) const { return _entries[i]; }
  // The owner's checked access: a failed container (the list or an entry's
  // identifier) gives kErrOutOfMemory under the owner's source, an index
  // past the end kErrIndexOutOfRange (and null).
  void validate(tStatus2& status, const char* source) const {
    if (!::failed(status) && !isSound()) setStatus(status, kErrOutOfMemory, source, __LINE__);
  }
  uint32_t checkedSize(tStatus2& status, const char* source) const {
    validate(status, source);
    return ::failed(status) ? 0 : _count;
  }
  const tEntry* checkedEntry(uint32_t index, tStatus2& status, const char* source) const {
    validate(status, source);
    if (::failed(status)) return nullptr;
    if (index >= _count) {
      setStatus(status, kErrIndexOutOfRange, source, __LINE__);
      return nullptr;
    }
    return &_entries[index];
  }
  // False once the list or an entry's identifier failed.
  bool isSound() const {
    if (_failed) return false;
    for (uint32_t i = 0; i < _count; ++i) {
      if (!_entries[i].identifier.isSound()) return false;
    }
    return true;
  }

 private:
  void release() {
    delete[] _entries;
    _entries = nullptr;
    _count = 0;
  }

  tEntry* _entries = nullptr;
  uint32_t _count = 0;
  bool _failed = false;
};

using tAO_DACChannelEntries = tSettingsEntryList<tAO_DACChannelEntry>;

class tAORefactorDACSettings : public tSettingsFrame<tAORefactorDACSettings> {
 public:
  // Most entries an external form may announce: far more AO channels than
  // any task has, few enough that a hostile count cannot exhaust memory.
  static constexpr uint32_t kMaxEntries = 1024;
  static constexpr uint32_t kPeerCount = 4;

  tAORefactorDACSettings() = default;
  tAORefactorDACSettings(const tAORefactorDACSettings& other);
  tAORefactorDACSettings& operator=(const tAORefactorDACSettings& other);

  // Both first check the record: a failed container (the entry list or an
  // entry's identifier) gives kErrOutOfMemory, for as long as it lasts.
  uint32_t getEntryCount(tStatus2& status) const;
  // Null with kErrIndexOutOfRange past the end.
  const tAO_DACChannelEntry* getEntry(uint32_t index, tStatus2& status) const;
  void validate(tStatus2& status) const;

  // Building a record (the harness, tests): false without memory.
  bool setEntryCount(uint32_t count) { return _entries.resize(count); }
  tAO_DACChannelEntry& entry(uint32_t index) { return _entries[index]; }
  uint32_t getPeerID(uint32_t i) const { return _peers[i]; }
  void setPeerID(uint32_t i, uint32_t id) { _peers[i] = id; }

  bool isSound() const;
  // Count, per entry s0 (unsigned) s1..s5 (signed) and the identifier, then
  // the first three peer ids; the fourth is copied only.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  VQ_OBJECT_CASTS(tAORefactorDACSettings, tSettingsFrame<tAORefactorDACSettings>)

 private:
  tAO_DACChannelEntries _entries;
  uint32_t _peers[kPeerCount] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

class tAORefactorMemoryMappedSettings : public tSettingsFrame<tAORefactorMemoryMappedSettings> {
 public:
  static constexpr uint32_t kMaxWords = 1024;

  tAORefactorMemoryMappedSettings() = default;
  tAORefactorMemoryMappedSettings(const tAORefactorMemoryMappedSettings& other);
  tAORefactorMemoryMappedSettings& operator=(const tAORefactorMemoryMappedSettings& other);

  bool isSound() const { return !_words.failed(); }
  // word0, word1 (u32), half (u16), word2 (u32), the list (count, then each
  // u32), word3 (u32).
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  uint32_t word0 = 0xFFFFFFFF;
  uint32_t word1 = 0xFFFFFFFF;
  uint16_t half = 0;
  uint32_t word2 = 0;
  uint32_t word3 = 0;
  const tVector<uint32_t>& words() const { return _words; }
  bool addWord(uint32_t word) { return _words.push_back(word); }

  VQ_OBJECT_CASTS(tAORefactorMemoryMappedSettings, tSettingsFrame<tAORefactorMemoryMappedSettings>)

 private:
  bool copyWords(const tVector<uint32_t>& from);
  tVector<uint32_t> _words;
};

}  // namespace nVQTESSL100
