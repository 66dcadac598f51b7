/*
 * Moves single integers and strings between callers and big-endian byte arrays or reader and
 * writer objects. A visit call from the header lands in the transfer template of its visitor,
 * which casts the untyped object to the kind that visitor serves and picks the integer or string
 * path at compile time. The array visitors go through tArrayReader and tArrayWriter, which share
 * the caller's position or byte vector, so values must be read in the order they were written.
 * Status decides progress: the array reader stops consuming at an error or short data, the array
 * writer refuses to start on an error.
 */
#include "support/serialization.h"

#include <type_traits>

namespace {

// The codecs' fixed report sources and lines: the records they report into
// are kept by their callers (EEPROM and remote-message readers).
constexpr const char* kReaderSource = "protons/serialization/tArrayReader";
constexpr uint32_t kShortDataLine = 143;
constexpr const char* kAllocationSource = "protons/status/stlStatus";
constexpr uint32_t kAllocationLine = 34;

// Short data is a warning, so failed() alone would let reading go on after it. Other warnings do
// not stop a read.
bool stopsReading(const tStatusRef& status) { return failed(status) || status.getCode() == kWarnShortData; }

template <class T>
constexpr bool kIsInteger = std::is_integral_v<T>;

// Lets transfer recognise the support library's strings, which readString can fill directly.
template <class T>
struct tIsBasicString : std::false_type {};
template <class Char>
struct tIsBasicString<tBasicString<Char>> : std::true_type {
  using tChar = Char;
};

// Supplies the character type for the temporary string that a framework string is read through.
template <class T>
struct tIsFrameworkString : std::false_type {};
template <class Char>
struct tIsFrameworkString<tFrameworkString<Char>> : std::true_type {
  using tChar = Char;
};

// The plain code a visitor hands an object reader or writer.
class tLocalCode {
 public:
  // Starts from the caller's present code, so the object called sees an earlier error or warning.
  explicit tLocalCode(const tStatusRef& caller) : _caller(caller), _code(caller.getCode()) {}
  ~tLocalCode() { _caller.setCode(_code, "", "", 0); }
  tLocalCode(const tLocalCode&) = delete;
  tLocalCode& operator=(const tLocalCode&) = delete;
  int32_t& code() { return _code; }

 private:
  const tStatusRef& _caller;
  int32_t _code;
};

template <class tTarget>
void reportTargetFailure(const tTarget& target, const tStatusRef& status) {
  if (target.failed()) setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
}

}  // namespace

// ---- tArrayReader

uint64_t tArrayReader::readBigEndian(unsigned bytes, const tStatusRef& status) {
  // The shift runs for every byte, even after data has run out, so the bytes that were read keep
  // their places. With a clear status, a 4-byte read that finds just 0x12 0x34 returns 0x12340000,
  // leaves kWarnShortData and ends with the position at the array's size.
  uint64_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) {
    value <<= 8;
    if (stopsReading(status)) continue;
    if (_array.position >= _array.size) {
      setStatus(status, kWarnShortData, kReaderSource, kShortDataLine);
      continue;
    }
    value |= _array.data[_array.position++];
  }
  return value;
}

template <class T>
T tArrayReader::read(const tStatusRef& status) {
  static_assert(kIsInteger<T> && sizeof(T) <= 8);
  using tUnsigned = std::make_unsigned_t<T>;
  // Narrowing to the unsigned type first keeps the bit pattern, and the second cast gives it its
  // sign: bytes FF FE read as int16_t become 0xFFFE, then -2.
  return static_cast<T>(static_cast<tUnsigned>(readBigEndian(sizeof(T), status)));
}

template <class Char>
void tArrayReader::readString(tBasicString<Char>& target, const tStatusRef& status) {
  uint64_t count = read<uint64_t>(status);
  // Cleared before the status test, so a failed or stopped read leaves an empty string and not the
  // old text.
  target.clear();
  if (stopsReading(status)) return;
  // Dividing the bytes left avoids the overflow that multiplying the count could cause: for
  // two-byte characters a count of 0x8000000000000001 times 2 would wrap to 2. With 5 bytes left,
  // at most 2 such characters are accepted. The count's own 8 bytes are already consumed here.
  if (count > bytesLeft() / sizeof(Char)) {
    setStatus(status, kWarnShortData, kReaderSource, kShortDataLine);
    return;
  }
  if (count == 0) return;
  target.reserve(static_cast<size_t>(count));
  if (target.failed() || target.capacity() < count) {
    setStatus(status, kErrSupportAllocationFailed, kAllocationSource, kAllocationLine);
    return;
  }
  for (uint64_t i = 0; i < count; ++i) target.push_back(static_cast<Char>(readBigEndian(sizeof(Char), status)));
}

// The header just declares these templates, so other source files link against the instantiations
// listed here. A further type needs its own line.
template uint8_t tArrayReader::read<uint8_t>(const tStatusRef&);
template int8_t tArrayReader::read<int8_t>(const tStatusRef&);
template uint16_t tArrayReader::read<uint16_t>(const tStatusRef&);
template int16_t tArrayReader::read<int16_t>(const tStatusRef&);
template uint32_t tArrayReader::read<uint32_t>(const tStatusRef&);
template int32_t tArrayReader::read<int32_t>(const tStatusRef&);
template uint64_t tArrayReader::read<uint64_t>(const tStatusRef&);
template int64_t tArrayReader::read<int64_t>(const tStatusRef&);
template void tArrayReader::readString<char>(tBasicNarrowString&, const tStatusRef&);
template void tArrayReader::readString<char16_t>(tBasicWideString&, const tStatusRef&);

// ---- tArrayWriter

void tArrayWriter::writeBigEndian(uint64_t value, unsigned bytes, const tStatusRef& status) {
  // Counts down inside the condition because an unsigned index cannot go below 0. For 0x1234 in 2
  // bytes, i is 1 and then 0, appending 0x12 and then 0x34.
  for (unsigned i = bytes; i-- > 0;) {
    _bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    if (_bytes.failed()) setStatus(status, kErrSupportAllocationFailed, kAllocationSource, kAllocationLine);
  }
}

template <class T>
void tArrayWriter::write(T value, const tStatusRef& status) {
  static_assert(kIsInteger<T> && sizeof(T) <= 8);
  // Unlike the reader, a warning does not stop a write, not even kWarnShortData.
  if (failed(status)) return;
  writeBigEndian(static_cast<std::make_unsigned_t<T>>(value), sizeof(T), status);
}

template <class Char>
void tArrayWriter::writeString(const Char* chars, size_t length, const tStatusRef& status) {
  if (failed(status)) return;
  // The count is in characters, not bytes: two char16_t characters give a count of 2 and 12 bytes
  // in all. The status is tested on entry only, so bytes appended before a failure stay in the
  // vector.
  writeBigEndian(length, 8, status);
  for (size_t i = 0; i < length; ++i)
    writeBigEndian(static_cast<std::make_unsigned_t<Char>>(chars[i]), sizeof(Char), status);
}

template void tArrayWriter::write<uint8_t>(uint8_t, const tStatusRef&);
template void tArrayWriter::write<int8_t>(int8_t, const tStatusRef&);
template void tArrayWriter::write<uint16_t>(uint16_t, const tStatusRef&);
template void tArrayWriter::write<int16_t>(int16_t, const tStatusRef&);
template void tArrayWriter::write<uint32_t>(uint32_t, const tStatusRef&);
template void tArrayWriter::write<int32_t>(int32_t, const tStatusRef&);
template void tArrayWriter::write<uint64_t>(uint64_t, const tStatusRef&);
template void tArrayWriter::write<int64_t>(int64_t, const tStatusRef&);
template void tArrayWriter::writeString<char>(const char*, size_t, const tStatusRef&);
template void tArrayWriter::writeString<char16_t>(const char16_t*, size_t, const tStatusRef&);

// ---- the visitors

template <class T>
void tArrayReadVisitor::transfer(void* object, T& value, const tStatusRef& status) const {
  // Unchecked cast: the caller must pair this visitor with a tArrayReader, as each other visitor
  // with its own kind of object.
  tArrayReader& reader = *static_cast<tArrayReader*>(object);
  tStatusRecordScope local(status, true);
  if constexpr (kIsInteger<T>) {
    value = reader.read<T>(local.ref());
  } else if constexpr (tIsBasicString<T>::value) {
    reader.readString(value, local.ref());
  } else {
    // The framework's strings are read through the support library's.
    tBasicString<typename tIsFrameworkString<T>::tChar> text;
    reader.readString(text, local.ref());
    // Runs after a failed read too; the text is then empty, and so becomes the value.
    value.assign(text.begin(), text.end());
    reportTargetFailure(value, local.ref());
  }
}

template <class T>
void tArrayWriteVisitor::transfer(void* object, T& value, const tStatusRef& status) const {
  tArrayWriter& writer = *static_cast<tArrayWriter*>(object);
  tStatusRecordScope local(status, true);
  if constexpr (kIsInteger<T>) {
    writer.write(value, local.ref());
  } else {
    writer.writeString(value.begin(), value.size(), local.ref());
  }
}

template <class T>
void tObjectReadVisitor::transfer(void* object, T& value, const tStatusRef& status) const {
  iValueReader& reader = *static_cast<iValueReader*>(object);
  tLocalCode local(status);
  if constexpr (kIsInteger<T>) {
    reader.read(value, local.code());
  } else {
    using tChar = std::remove_cv_t<std::remove_reference_t<decltype(*value.begin())>>;
    // iValueReader has string operations for framework strings alone, so both string families are
    // read through one and then copied.
    tFrameworkString<tChar> text;
    reader.read(text, local.code());
    value.assign(text.begin(), text.end());
    // An error from the reader is negative and is kept; success or a warning gives way to the
    // failed copy.
    if (value.failed() && local.code() >= 0) local.code() = kErrOutOfMemory;
  }
}

template <class T>
void tObjectWriteVisitor::transfer(void* object, T& value, const tStatusRef& status) const {
  iValueWriter& writer = *static_cast<iValueWriter*>(object);
  tLocalCode local(status);
  if constexpr (kIsInteger<T>) {
    // Called whatever the status holds; the writer object receives the caller's code and decides
    // itself.
    writer.write(value, local.code());
  } else {
    writer.write(value.begin(), value.size(), local.code());
  }
}

template <class T>
void tNullReadVisitor::transfer(void*, T& value, const tStatusRef&) const {
  if constexpr (kIsInteger<T>) value = 0;
}

// Instantiates transfer for the twelve kinds that tValueVisitorOf calls. A kind added to
// iValueVisitor needs a line here as well. tNullWriteVisitor is not in the list below because its
// transfer body is in the header.
#define VQ_VISITOR_TRANSFERS(tVisitor)                                                             \
  template void tVisitor::transfer(void*, tFrameworkNarrowString&, const tStatusRef&) const;      \
  template void tVisitor::transfer(void*, tBasicNarrowString&, const tStatusRef&) const;          \
  template void tVisitor::transfer(void*, tFrameworkWideString&, const tStatusRef&) const;        \
  template void tVisitor::transfer(void*, tBasicWideString&, const tStatusRef&) const;            \
  template void tVisitor::transfer(void*, uint8_t&, const tStatusRef&) const;                     \
  template void tVisitor::transfer(void*, int8_t&, const tStatusRef&) const;                      \
  template void tVisitor::transfer(void*, uint16_t&, const tStatusRef&) const;                    \
  template void tVisitor::transfer(void*, int16_t&, const tStatusRef&) const;                     \
  template void tVisitor::transfer(void*, uint32_t&, const tStatusRef&) const;                    \
  template void tVisitor::transfer(void*, int32_t&, const tStatusRef&) const;                     \
  template void tVisitor::transfer(void*, uint64_t&, const tStatusRef&) const;                    \
  template void tVisitor::transfer(void*, int64_t&, const tStatusRef&) const;

VQ_VISITOR_TRANSFERS(tArrayReadVisitor)
VQ_VISITOR_TRANSFERS(tArrayWriteVisitor)
VQ_VISITOR_TRANSFERS(tObjectReadVisitor)
VQ_VISITOR_TRANSFERS(tObjectWriteVisitor)
VQ_VISITOR_TRANSFERS(tNullReadVisitor)
#undef VQ_VISITOR_TRANSFERS

constinit const tArrayReadVisitor kArrayReadVisitor;
constinit const tObjectReadVisitor kObjectReadVisitor;
constinit const tObjectWriteVisitor kObjectWriteVisitor;
constinit const tArrayWriteVisitor kArrayWriteVisitor;
constinit const tNullReadVisitor kNullReadVisitor;
constinit const tNullWriteVisitor kNullWriteVisitor;

void resetValueVisitor() {}
