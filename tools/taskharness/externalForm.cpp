/*
 * Adapts the module's array codecs to the broker's reader and writer interfaces, which carry a
 * plain int32_t status. Writes go straight through. A read first runs against a status of its own;
 * report then passes the outcome on, turning the codec's short-data warning into an error and
 * setting _short, after which later reads return without touching the codec.
 */
#include "externalForm.h"

#include "support/status.h"
#include "support/tBasicString.h"
#include "support/tStatusRecord.h"

namespace nTaskHarness {

namespace {
constexpr const char* kFile = "externalForm";
}  // namespace

void tByteFormWriter::writeU8(uint8_t value, int32_t& status) { _writer.write(value, tStatusRef::of(status)); }
void tByteFormWriter::writeU16(uint16_t value, int32_t& status) { _writer.write(value, tStatusRef::of(status)); }
void tByteFormWriter::writeI32(int32_t value, int32_t& status) { _writer.write(value, tStatusRef::of(status)); }
void tByteFormWriter::writeU32(uint32_t value, int32_t& status) { _writer.write(value, tStatusRef::of(status)); }
void tByteFormWriter::writeU64(uint64_t value, int32_t& status) { _writer.write(value, tStatusRef::of(status)); }

void tByteFormWriter::writeString(const char* chars, size_t length, int32_t& status) {
  _writer.writeString(chars, length, tStatusRef::of(status));
}

void tByteFormReader::report(int32_t local, int32_t& status) {
  if (local == kWarnShortData) {
    // The flag outlives the caller's status: even if that is cleared between two reads, the reader
    // stays stopped.
    _short = true;
    setStatus(tStatusRef::of(status), kErrValueTooLarge, kFile, __LINE__);
  } else if (local != 0) {
    setStatus(tStatusRef::of(status), local, kFile, __LINE__);
  }
}

template <class T>
T tByteFormReader::read(int32_t& status) {
  if (status < 0 || _short) return 0;
  // A fresh status shows what this one read reported, apart from a warning the caller's status may
  // already carry.
  int32_t local = 0;
  const T value = _reader.read<T>(tStatusRef::of(local));
  report(local, status);
  // A warning counts as well as an error here, so a value made from too few bytes is not handed
  // out.
  return local == 0 ? value : T{0};
}

// The header's inline readers call read<T>, whose body is here: it is
// instantiated here for each of them, so that a caller that inlines a reader
// finds it whatever this file's own calls were inlined into.
template uint8_t tByteFormReader::read<uint8_t>(int32_t& status);
template uint16_t tByteFormReader::read<uint16_t>(int32_t& status);
template int32_t tByteFormReader::read<int32_t>(int32_t& status);
template uint32_t tByteFormReader::read<uint32_t>(int32_t& status);
template uint64_t tByteFormReader::read<uint64_t>(int32_t& status);

void tByteFormReader::readString(nVQJEX100::tString& target, int32_t& status) {
  if (status < 0 || _short) return;
  // The characters are collected apart and reach target after the read has succeeded, so a string
  // cut short is not passed on.
  tBasicNarrowString text;
  int32_t local = 0;
  _reader.readString(text, tStatusRef::of(local));
  report(local, status);
  if (local != 0) return;
  target.assign(text.c_str(), text.size());
}

}  // namespace nTaskHarness
