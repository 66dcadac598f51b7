// A settings record's field walk over the broker's writer and reader: each
// value kind through the operation of its width and sign. The records walked
// this way hold no strings of their own, so a wide string (and a narrow one
// read back) is kErrUnsupported, reported under the record's source name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/externalizable.h"
#include "support/serialization.h"

namespace nVQTESSL100 {

class tBrokerValueWriter final : public iValueWriter {
 public:
  tBrokerValueWriter(iObjectWriter& writer, const char* source) : _w(writer), _source(source) {}
  void write(uint8_t v, int32_t& s) override { _w.writeU8(v, s); }
  void write(int8_t v, int32_t& s) override { _w.writeU8(static_cast<uint8_t>(v), s); }
  void write(uint16_t v, int32_t& s) override { _w.writeU16(v, s); }
  void write(int16_t v, int32_t& s) override { _w.writeU16(static_cast<uint16_t>(v), s); }
  void write(uint32_t v, int32_t& s) override { _w.writeU32(v, s); }
  void write(int32_t v, int32_t& s) override { _w.writeI32(v, s); }
  void write(uint64_t v, int32_t& s) override { _w.writeU64(v, s); }
  void write(int64_t v, int32_t& s) override { _w.writeU64(static_cast<uint64_t>(v), s); }
  void write(const char* chars, size_t length, int32_t& s) override { _w.writeString(chars, length, s); }
  void write(const char16_t*, size_t, int32_t& s) override;

 private:
  iObjectWriter& _w;
  const char* _source;
};

class tBrokerValueReader final : public iValueReader {
 public:
  tBrokerValueReader(iObjectReader& reader, const char* source) : _r(reader), _source(source) {}
  void read(uint8_t& v, int32_t& s) override { v = _r.readU8(s); }
  void read(int8_t& v, int32_t& s) override { v = static_cast<int8_t>(_r.readU8(s)); }
  void read(uint16_t& v, int32_t& s) override { v = _r.readU16(s); }
  void read(int16_t& v, int32_t& s) override { v = static_cast<int16_t>(_r.readU16(s)); }
  void read(uint32_t& v, int32_t& s) override { v = _r.readU32(s); }
  void read(int32_t& v, int32_t& s) override { v = _r.readI32(s); }
  void read(uint64_t& v, int32_t& s) override { v = _r.readU64(s); }
  void read(int64_t& v, int32_t& s) override { v = static_cast<int64_t>(_r.readU64(s)); }
  void read(tFrameworkNarrowString&, int32_t& s) override;
  void read(tFrameworkWideString&, int32_t& s) override;

 private:
  iObjectReader& _r;
  const char* _source;
};

}  // namespace nVQTESSL100
