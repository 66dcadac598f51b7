/*
 * Holds the channel records as an array of pointers to separately allocated objects, and carries
 * them to and from two kinds of stream. The public writeExternal and readExternal overloads all
 * end in one templated walk, with small adapters giving the broker's writer and reader the same
 * read and write calls as the byte codecs. The write and read walks must name the same values in
 * the same order, because the stream holds no tags. Reads collect their outcome in a local code
 * that reportRead translates for the caller, and a failed allocation marks the list as failed,
 * which then refuses to be written, read or copied.
 */
#include "primitives/ai/tAIChannelList.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "support/status.h"
#include "support/tStatusRecord.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tAIChannelList";

// Entries that a count read from the broker's reader may reserve before
// they are read.
constexpr size_t kReadAhead = 16;

// The broker's writer and reader as the walk sees a stream: one operation
// per value type, their plain codes handed into the walk's status.
class tBrokerStreamWriter {
 public:
  explicit tBrokerStreamWriter(iObjectWriter& writer) : _writer(writer) {}

  // The value type alone picks the broker call, so callers spell it out; a type other than the
  // three handled here stops the build at the static_assert. After an error the call does nothing,
  // which lets the walk write many values in a row without checking each one.
  template <class T>
  void write(T value, const tStatusRef& status) {
    if (failed(status)) return;
    int32_t code = 0;
    if constexpr (std::is_same_v<T, uint32_t>) {
      _writer.writeU32(value, code);
    } else if constexpr (std::is_same_v<T, int32_t>) {
      _writer.writeI32(value, code);
    } else {
      static_assert(std::is_same_v<T, uint16_t>);
      _writer.writeU16(value, code);
    }
    // Any code but 0 is passed on, warnings included, not just errors.
    if (code != 0) setStatus(status, code, kSource, __LINE__);
  }

 private:
  iObjectWriter& _writer;
};

class tBrokerStreamReader {
 public:
  explicit tBrokerStreamReader(iObjectReader& reader) : _reader(reader) {}

  // The value comes back even when the broker reports a problem, and an error held on entry gives
  // T{}. Callers go through readInto, which looks at the status before it stores anything.
  template <class T>
  T read(const tStatusRef& status) {
    if (failed(status)) return T{};
    int32_t code = 0;
    T value{};
    if constexpr (std::is_same_v<T, uint32_t>) {
      value = _reader.readU32(code);
    } else if constexpr (std::is_same_v<T, int32_t>) {
      value = _reader.readI32(code);
    } else {
      static_assert(std::is_same_v<T, uint16_t>);
      value = _reader.readU16(code);
    }
    if (code != 0) setStatus(status, code, kSource, __LINE__);
    return value;
  }

 private:
  iObjectReader& _reader;
};

// Whether `count` entries of at least `bytes` each can be in what is left
// to read, and how many of them to reserve before they are read: the byte
// codec knows what it holds; of the broker's reader only its end tells.
bool countFits(const tArrayReader& reader, uint32_t count, size_t bytes) { return count <= reader.bytesLeft() / bytes; }
// The full count can be reserved here because countFits has already bounded it by the bytes left:
// with 200 bytes left and 96 per record, 200 / 96 gives 2, so a count of 3 is refused. Dividing
// also avoids a product that could overflow.
size_t reserveAhead(const tArrayReader&, uint32_t count) { return count; }
bool countFits(const tBrokerStreamReader&, uint32_t, size_t) { return true; }
// A count of 1000 reserves 16 entries at first; the rest is allocated only as entries really
// arrive.
size_t reserveAhead(const tBrokerStreamReader&, uint32_t count) { return std::min<size_t>(count, kReadAhead); }

// The reader stops at its short-data warning as at an error.
bool stopsReading(const tStatusRef& status) { return failed(status) || status.getCode() == kWarnShortData; }

// Reads one value; the field takes it only when it was read whole.
template <class tReader, class T>
bool readInto(tReader& reader, T& field, const tStatusRef& status) {
  T value = reader.template read<T>(status);
  if (stopsReading(status)) return false;
  field = value;
  return true;
}

// Each part is stored as soon as it is read, so a stream that ends inside the value leaves the
// earlier parts new and the later ones old.
template <class tReader>
bool readValue(tReader& reader, tPhysicalValue& value, const tStatusRef& status) {
  int32_t mantissa = 0;
  uint16_t exponent = 0;
  uint16_t unit = 0;
  if (!readInto(reader, mantissa, status)) return false;
  value.mantissa = mantissa;
  if (!readInto(reader, exponent, status)) return false;
  // The exponent travels as an unsigned 16-bit word and regains its sign here: -3 is written as
  // 0xFFFD and comes back as -3.
  value.exponent = static_cast<int16_t>(exponent);
  if (!readInto(reader, unit, status)) return false;
  value.unit = unit;
  return true;
}

// Takes 4 + 2 + 2 = 8 bytes, in the order readValue expects.
template <class tWriter>
void writeValue(tWriter& writer, const tPhysicalValue& value, const tStatusRef& status) {
  writer.template write<int32_t>(value.mantissa, status);
  writer.template write<uint16_t>(static_cast<uint16_t>(value.exponent), status);
  writer.template write<uint16_t>(value.unit, status);
}

// Hands a read's outcome to the caller: a stream that ended early is an
// error here, not the reader's warning, since what was read is not the list
// that was written.
void reportRead(int32_t code, const tStatusRef& status, uint32_t line) {
  if (code == kWarnShortData) {
    setStatus(status, kErrValueTooLarge, kSource, line);
  } else if (code == kErrOutOfMemory) {
    // Running out of memory is reported at the container check's site, as it is elsewhere in these
    // walks, and not at the line the caller passed.
    setStatus(status, code, kContainerCheckSource, kContainerCheckLine);
  } else if (code < 0) {
    setStatus(status, code, kSource, line);
  }
}

void reportShort(const tStatusRef& status, uint32_t line) { setStatus(status, kErrValueTooLarge, kSource, line); }

}  // namespace

// ---- tAIChannelRecord

bool tAIChannelRecord::assign(const tAIChannelRecord& other) {
  // Without this test a self-copy would clear the very words it is about to copy.
  if (this == &other) return true;
  static_cast<tAIChannelFields&>(*this) = other;
  extraWords.clear();
  // Words that lost an element to a failed allocation are no copy source.
  if (other.extraWords.failed() || !extraWords.reserve(other.extraWords.size())) return false;
  // Storage for all the words was reserved above, so the result of push_back is not looked at.
  for (uint32_t word : other.extraWords) extraWords.push_back(word);
  return true;
}

// The fixed part takes 92 bytes and the word count 4 more, which is kSerialBytesWithoutWords. A
// value added or removed here needs the same change in read and in that constant, since the list's
// check of its record count divides by it.
template <class tWriter>
void tAIChannelRecord::write(tWriter& writer, const tStatusRef& status) const {
  if (failed(status)) return;
  if (extraWords.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  writer.template write<uint32_t>(flagA, status);
  writer.template write<uint32_t>(field2, status);
  writer.template write<uint32_t>(flagB, status);
  writeValue(writer, range.low, status);
  writeValue(writer, range.high, status);
  writer.template write<int32_t>(secondInput, status);
  writer.template write<int32_t>(firstInput, status);
  writer.template write<int32_t>(field7, status);
  for (uint32_t value : {physicalChannel, field9, field10, field11}) writer.template write<uint32_t>(value, status);
  writer.template write<int32_t>(field12, status);
  for (uint32_t value : {field13, field14, field15}) writer.template write<uint32_t>(value, status);
  writer.template write<int32_t>(field16, status);
  writeValue(writer, value17, status);
  writer.template write<int32_t>(field18, status);
  writer.template write<int32_t>(field19, status);
  if (failed(status)) return;
  if (extraWords.size() > UINT32_MAX) {
    setStatus(status, kErrCountTooLarge, kSource, __LINE__);
    return;
  }
  writer.template write<uint32_t>(static_cast<uint32_t>(extraWords.size()), status);
  for (uint32_t word : extraWords) writer.template write<uint32_t>(word, status);
}

// Stops at the first value that cannot be read, keeping what was stored before it. The old extra
// words survive until the new count has been read and accepted.
template <class tReader>
void tAIChannelRecord::read(tReader& reader, const tStatusRef& status) {
  if (stopsReading(status)) return;
  if (!readInto(reader, flagA, status) || !readInto(reader, field2, status) || !readInto(reader, flagB, status))
    return;
  if (!readValue(reader, range.low, status) || !readValue(reader, range.high, status)) return;
  if (!readInto(reader, secondInput, status) || !readInto(reader, firstInput, status) ||
      !readInto(reader, field7, status))
    return;
  for (uint32_t* field : {&physicalChannel, &field9, &field10, &field11})
    if (!readInto(reader, *field, status)) return;
  if (!readInto(reader, field12, status)) return;
  for (uint32_t* field : {&field13, &field14, &field15})
    if (!readInto(reader, *field, status)) return;
  if (!readInto(reader, field16, status) || !readValue(reader, value17, status)) return;
  if (!readInto(reader, field18, status) || !readInto(reader, field19, status)) return;

  uint32_t count = 0;
  if (!readInto(reader, count, status)) return;
  // A corrupt count must not drive the allocation: the bytes left bound it.
  if (!countFits(reader, count, sizeof(uint32_t))) {
    reportShort(status, __LINE__);
    return;
  }
  extraWords.clear();
  if (!extraWords.reserve(reserveAhead(reader, count))) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t word = 0;
    if (!readInto(reader, word, status)) return;
    // This can still run out of memory with the broker's reader, where only the first 16 words
    // were reserved.
    if (!extraWords.push_back(word)) {
      setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
      return;
    }
  }
}

void tAIChannelRecord::writeExternal(tArrayWriter& writer, tStatus2& status) const {
  write(writer, tStatusRef::of(status));
}

void tAIChannelRecord::readExternal(tArrayReader& reader, tStatus2& status) {
  if (failed(status)) return;
  // A fresh code keeps a warning the caller already holds apart from the reader's own short-data
  // warning, which would stop the walk.
  int32_t code = 0;
  read(reader, tStatusRef::of(code));
  reportRead(code, tStatusRef::of(status), __LINE__);
}

// ---- tAIChannelList

tAIChannelList::~tAIChannelList() {
  // The records go first, since the array holds the only pointers to them.
  clear();
  _memDelete(_records);
}

// Grows by moving the pointers to a new array; the records stay where they are, so references to
// them remain valid. The old array is released only once the new one exists, so a failure keeps
// every record but sets the failure byte.
bool tAIChannelList::reserve(size_t n) {
  if (n <= _capacity) return true;
  if (n > SIZE_MAX / sizeof(tAIChannelRecord*)) {
    fail();
    return false;
  }
  auto** fresh = static_cast<tAIChannelRecord**>(_memNewUsingCRT(n * sizeof(tAIChannelRecord*), kMemNonPaged));
  if (fresh == nullptr) {
    fail();
    return false;
  }
  // An empty list may have no array yet, so nothing is copied from a null pointer.
  if (_count != 0) std::memcpy(fresh, _records, _count * sizeof(tAIChannelRecord*));
  _memDelete(_records);
  _records = fresh;
  _capacity = n;
  return true;
}

// Capacity doubles from 1, so five appends to a new list leave room for 8. The pointer array is
// grown before the copy is made, and the copy has an owner until its pointer is stored, so a
// failed copy is freed and the count stays as it was.
bool tAIChannelList::append(const tAIChannelRecord& record) {
  if (_count == _capacity && !reserve(_capacity == 0 ? 1 : _capacity * 2)) return false;
  tModulePtr<tAIChannelRecord> copy(new tAIChannelRecord);
  if (!copy || !copy->assign(record)) {
    fail();
    return false;
  }
  _records[_count++] = copy.release();
  return true;
}

// Keeps the pointer array and its capacity for reuse.
void tAIChannelList::clear() {
  while (_count != 0) delete _records[--_count];
}

// Empties this list before it knows whether the copy will succeed, so a failure can leave it with
// the new list-level fields and only some records. A caller that must keep its old list copies
// into another one and swaps.
bool tAIChannelList::assign(const tAIChannelList& other) {
  if (this == &other) return true;
  clear();
  listField1 = other.listField1;
  postProgramDelay = other.postProgramDelay;
  listField3 = other.listField3;
  appendUnusedChannel = other.appendUnusedChannel;
  // A list that lost a record to a failed allocation is no copy source: its
  // copy would look whole.
  if (other.failed()) {
    fail();
    return false;
  }
  if (!reserve(other._count)) return false;
  for (size_t i = 0; i < other._count; ++i)
    if (!append(other[i])) return false;
  return true;
}

// Only pointers and plain values change hands, so this cannot fail. The failure byte moves along
// with the records it describes.
void tAIChannelList::swap(tAIChannelList& other) {
  auto exchange = [](auto& a, auto& b) {
    auto t = a;
    a = b;
    b = t;
  };
  exchange(listField1, other.listField1);
  exchange(postProgramDelay, other.postProgramDelay);
  exchange(listField3, other.listField3);
  exchange(appendUnusedChannel, other.appendUnusedChannel);
  exchange(_records, other._records);
  exchange(_count, other._count);
  exchange(_failure, other._failure);
  exchange(_capacity, other._capacity);
}

template <class tWriter>
void tAIChannelList::write(tWriter& writer, const tStatusRef& status) const {
  // The qualified name is needed because the member failed() hides the free function.
  if (::failed(status)) return;
  if (failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  if (_count > UINT32_MAX) {
    setStatus(status, kErrCountTooLarge, kSource, __LINE__);
    return;
  }
  writer.template write<uint32_t>(static_cast<uint32_t>(_count), status);
  for (size_t i = 0; i < _count; ++i) _records[i]->write(writer, status);
  writer.template write<int32_t>(listField1, status);
  writer.template write<uint32_t>(postProgramDelay, status);
  writer.template write<uint32_t>(listField3, status);
  writer.template write<uint32_t>(appendUnusedChannel, status);
}

// Counts and records arrive from outside, so each is checked before it is kept. A list already
// marked as failed is refused before it is emptied.
template <class tReader>
void tAIChannelList::read(tReader& reader, const tStatusRef& status) {
  if (::failed(status)) return;
  if (failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  clear();
  int32_t code = 0;
  const tStatusRef ref = tStatusRef::of(code);
  uint32_t count = 0;
  if (readInto(reader, count, ref)) {
    // The count comes from outside: it reserves only what the bytes left
    // could hold.
    if (!countFits(reader, count, tAIChannelRecord::kSerialBytesWithoutWords)) {
      reportShort(ref, __LINE__);
    } else if (!reserve(reserveAhead(reader, count))) {
      setStatus(ref, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    }
  }
  // If the count could not be read it is still 0, and a refused count leaves an error in ref, so
  // the loop is not entered in either case.
  for (uint32_t i = 0; i < count && !stopsReading(ref); ++i) {
    // Starts from the default field values and is owned by the local pointer, so a record read
    // only in part is freed on break and never joins the list.
    tModulePtr<tAIChannelRecord> record(new tAIChannelRecord);
    if (!record) {
      fail();
      setStatus(ref, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
      break;
    }
    record->read(reader, ref);
    // ref writes into code, so this sees the record's own allocation failure and marks the whole
    // list.
    if (code == kErrOutOfMemory) fail();
    if (stopsReading(ref)) break;
    // Past what was reserved ahead the storage grows as records arrive.
    if (_count == _capacity && !reserve(_capacity == 0 ? 1 : _capacity * 2)) {
      setStatus(ref, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
      break;
    }
    _records[_count++] = record.release();
  }
  // Reads the trailing fields in stream order; the chain of && stops at the first one missing and
  // leaves the later ones unchanged.
  if (!stopsReading(ref)) {
    (void)(readInto(reader, listField1, ref) && readInto(reader, postProgramDelay, ref) &&
           readInto(reader, listField3, ref) && readInto(reader, appendUnusedChannel, ref));
  }
  reportRead(code, status, __LINE__);
}

void tAIChannelList::writeExternal(tArrayWriter& writer, tStatus2& status) const {
  write(writer, tStatusRef::of(status));
}

void tAIChannelList::readExternal(tArrayReader& reader, tStatus2& status) {
  read(reader, tStatusRef::of(status));
}

void tAIChannelList::writeExternal(iObjectWriter& writer, int32_t& status) const {
  tBrokerStreamWriter stream(writer);
  write(stream, tStatusRef::of(status));
}

void tAIChannelList::readExternal(iObjectReader& reader, int32_t& status) {
  tBrokerStreamReader stream(reader);
  read(stream, tStatusRef::of(status));
}

}  // namespace nVQTESSP100
