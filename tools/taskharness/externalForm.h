// The external form of brokered value objects (settings records,
// identifiers) as bytes: the broker's reader and writer over the module's
// big-endian codecs. Integers most significant byte first; a string is a
// 64-bit count, then its characters. A form is outside input when read: a
// value or string the bytes left cannot hold is refused with
// kErrValueTooLarge and reads as 0 (an empty string), and so does every
// later value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "objects/externalizable.h"
#include "support/byteVector.h"
#include "support/serialization.h"

namespace nTaskHarness {

class tByteFormWriter : public iObjectWriter {
 public:
  tByteFormWriter() : _writer(_bytes) {}
  void writeU8(uint8_t value, int32_t& status) override;
  void writeU16(uint16_t value, int32_t& status) override;
  void writeI32(int32_t value, int32_t& status) override;
  void writeU32(uint32_t value, int32_t& status) override;
  void writeU64(uint64_t value, int32_t& status) override;
  void writeString(const char* chars, size_t length, int32_t& status) override;

  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(_bytes.data(), _bytes.end()); }

 private:
  tByteVector _bytes;
  tArrayWriter _writer;
};

class tByteFormReader : public iObjectReader {
 public:
  tByteFormReader(const uint8_t* data, size_t size) : _array{data, size, 0}, _reader(_array) {}
  explicit tByteFormReader(const std::vector<uint8_t>& bytes) : tByteFormReader(bytes.data(), bytes.size()) {}

  uint8_t readU8(int32_t& status) override { return read<uint8_t>(status); }
  uint16_t readU16(int32_t& status) override { return read<uint16_t>(status); }
  int32_t readI32(int32_t& status) override { return read<int32_t>(status); }
  uint32_t readU32(int32_t& status) override { return read<uint32_t>(status); }
  uint64_t readU64(int32_t& status) override { return read<uint64_t>(status); }
  void readString(nVQJEX100::tString& target, int32_t& status) override;

  size_t bytesLeft() const { return _reader.bytesLeft(); }

 private:
  template <class T>
  T read(int32_t& status);
  // Hands what the codec reported on: short data becomes kErrValueTooLarge.
  void report(int32_t local, int32_t& status);

  tByteArray _array;
  tArrayReader _reader;
  bool _short = false;
};

}  // namespace nTaskHarness
