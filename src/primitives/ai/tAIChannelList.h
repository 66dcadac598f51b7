// The AI channel list a task scans: one record per channel (which inputs,
// which range, flags the front ends turn into scan-list bits, and fields the
// local front ends only carry for the remote ones), four list-level fields,
// and the serial form the settings records store it in.
//
// Nothing here throws: a failed allocation sets the list's failure byte,
// which is never cleared and which every user turns into kErrOutOfMemory
// before it uses the list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/externalizable.h"
#include "support/moduleNew.h"
#include "support/serialization.h"
#include "support/tPhysicalValue.h"
#include "support/tVector.h"

class tStatus2;

namespace nVQTESSP100 {

// The plain fields of a channel record, with the defaults a record read from
// a stream starts from.
struct tAIChannelFields {
  uint32_t flagA = 0;  // non-zero: the top flag bit of a QTM3 scan-list entry
  uint32_t field2 = 0;
  uint32_t flagB = 0;  // non-zero: the second flag bit of a QTM3 scan-list entry
  tPhysicalValueRange range = {{-10, 0, 1}, {10, 0, 1}};
  // An internal source code (256..303), a channel number, or 0 / 8 in the
  // one-channel special cases.
  int32_t secondInput = 0;
  // A channel number or an internal source code (256..303).
  int32_t firstInput = 257;
  int32_t field7 = 0;
  uint32_t physicalChannel = 0;  // the remote channel table's channel index
  uint32_t field9 = 0;
  uint32_t field10 = 0;
  uint32_t field11 = 0;
  int32_t field12 = 4;
  uint32_t field13 = 0;
  uint32_t field14 = 0;
  uint32_t field15 = 0;
  int32_t field16 = 0;
  tPhysicalValue value17 = {0, 0, 1};
  int32_t field18 = 41;
  int32_t field19 = 0;
};

class tAIChannelRecord : public tAIChannelFields, public tModuleObject {
 public:
  // Bytes of the serial form of a record without extra words.
  static constexpr size_t kSerialBytesWithoutWords = 96;

  tAIChannelRecord() = default;
  tAIChannelRecord(const tAIChannelRecord&) = delete;
  tAIChannelRecord& operator=(const tAIChannelRecord&) = delete;

  tVector<uint32_t> extraWords;

  // A deep copy, the extra words included. False when their storage could
  // not be had or the other's words have failed (the record then holds the
  // other's plain fields and no extra words).
  bool assign(const tAIChannelRecord& other);

  // The serial form (big-endian). Nothing on an error status. Writing: the
  // writer's allocation failure; kErrCountTooLarge for more extra words than
  // 32 bits count. Reading stops at the first value that cannot be read and
  // leaves every field not yet read as it was: a stream that ends early
  // gives kErrValueTooLarge (as does an extra-word count the bytes left
  // cannot hold, which then allocates nothing), storage that cannot be had
  // kErrOutOfMemory.
  void writeExternal(tArrayWriter& writer, tStatus2& status) const;
  void readExternal(tArrayReader& reader, tStatus2& status);

 private:
  friend class tAIChannelList;
  // One walk for both kinds of stream (the byte codecs and the broker's
  // writer and reader).
  template <class tWriter>
  void write(tWriter& writer, const tStatusRef& status) const;
  // Reports into a plain code: the reader's short-data warning or error, or
  // kErrValueTooLarge / kErrOutOfMemory of its own.
  template <class tReader>
  void read(tReader& reader, const tStatusRef& status);
};

class tAIChannelList {
 public:
  tAIChannelList() = default;
  ~tAIChannelList();
  tAIChannelList(const tAIChannelList&) = delete;
  tAIChannelList& operator=(const tAIChannelList&) = delete;

  int32_t listField1 = 0;
  // Time unit 1 of the platform's time units: how long the QTM3 front ends
  // wait after programming the scan list before control code 4100 completes.
  uint32_t postProgramDelay = 0;
  uint32_t listField3 = 0;
  // Non-zero: the remote channel table ends with one unused entry.
  uint32_t appendUnusedChannel = 0;

  size_t size() const { return _count; }
  size_t capacity() const { return _capacity; }
  bool empty() const { return _count == 0; }
  bool failed() const { return _failure != 0; }
  tAIChannelRecord& operator[](size_t index) { return *_records[index]; }
  const tAIChannelRecord& operator[](size_t index) const { return *_records[index]; }

  // Appends a deep copy; false (and the failure byte set) when it cannot.
  bool append(const tAIChannelRecord& record);
  // Room for n records; false (and the failure byte set) when it cannot.
  bool reserve(size_t n);
  // Removes every record; the list-level fields and the failure byte stay.
  void clear();
  // Deep copy of the records and the four list-level fields; false when a
  // record could not be copied or the source's failure byte is set (this
  // list's failure byte is then set).
  bool assign(const tAIChannelList& other);
  // Exchanges everything, failure bytes included.
  void swap(tAIChannelList& other);

  // Record count (u32), the records, then listField1 (i32) and the three
  // other list-level fields (u32). Nothing on an error status; a failed list
  // gives kErrOutOfMemory and moves nothing. Writing: kErrCountTooLarge for
  // more records than 32 bits count, and the writer's allocation failure.
  // Reading first empties the list; a record count or a record that the
  // bytes left cannot hold is kErrValueTooLarge (and reserves nothing), as
  // is a stream that ends early; the records read completely before that
  // stay, the list-level fields not yet read keep their values.
  void writeExternal(tArrayWriter& writer, tStatus2& status) const;
  void readExternal(tArrayReader& reader, tStatus2& status);
  // The same form through the broker's writer and reader, as a settings
  // record holds the list. The broker's reader does not say how much it
  // still holds, so the counts it reads reserve only a few entries ahead
  // and the storage grows as entries arrive: a corrupt count ends where the
  // form ends (the reader's error), never in an allocation of its size.
  void writeExternal(iObjectWriter& writer, int32_t& status) const;
  void readExternal(iObjectReader& reader, int32_t& status);

 private:
  void fail() { _failure = 1; }
  template <class tWriter>
  void write(tWriter& writer, const tStatusRef& status) const;
  template <class tReader>
  void read(tReader& reader, const tStatusRef& status);

  tAIChannelRecord** _records = nullptr;
  size_t _count = 0;
  uint8_t _failure = 0;
  size_t _capacity = 0;
};

}  // namespace nVQTESSP100
