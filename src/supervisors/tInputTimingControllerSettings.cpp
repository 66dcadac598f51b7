#include "supervisors/tInputTimingControllerSettings.h"

#include "support/status.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kSource = "tInputTimingControllerSettings";

// The records' field walk over the broker's writer and reader: each value
// kind through the operation of its width and sign. The timing record has
// no strings.
class tBrokerValueWriter final : public iValueWriter {
 public:
  explicit tBrokerValueWriter(iObjectWriter& writer) : _w(writer) {}
  void write(uint8_t v, int32_t& s) override { _w.writeU8(v, s); }
  void write(int8_t v, int32_t& s) override { _w.writeU8(static_cast<uint8_t>(v), s); }
  void write(uint16_t v, int32_t& s) override { _w.writeU16(v, s); }
  void write(int16_t v, int32_t& s) override { _w.writeU16(static_cast<uint16_t>(v), s); }
  void write(uint32_t v, int32_t& s) override { _w.writeU32(v, s); }
  void write(int32_t v, int32_t& s) override { _w.writeI32(v, s); }
  void write(uint64_t v, int32_t& s) override { _w.writeU64(v, s); }
  void write(int64_t v, int32_t& s) override { _w.writeU64(static_cast<uint64_t>(v), s); }
  void write(const char* chars, size_t length, int32_t& s) override { _w.writeString(chars, length, s); }
  void write(const char16_t*, size_t, int32_t& s) override {
    setStatus(tStatusRef::of(s), kErrUnsupported, kSource, __LINE__);
  }

 private:
  iObjectWriter& _w;
};

class tBrokerValueReader final : public iValueReader {
 public:
  explicit tBrokerValueReader(iObjectReader& reader) : _r(reader) {}
  void read(uint8_t& v, int32_t& s) override { v = _r.readU8(s); }
  void read(int8_t& v, int32_t& s) override { v = static_cast<int8_t>(_r.readU8(s)); }
  void read(uint16_t& v, int32_t& s) override { v = _r.readU16(s); }
  void read(int16_t& v, int32_t& s) override { v = static_cast<int16_t>(_r.readU16(s)); }
  void read(uint32_t& v, int32_t& s) override { v = _r.readU32(s); }
  void read(int32_t& v, int32_t& s) override { v = _r.readI32(s); }
  void read(uint64_t& v, int32_t& s) override { v = _r.readU64(s); }
  void read(int64_t& v, int32_t& s) override { v = static_cast<int64_t>(_r.readU64(s)); }
  void read(tFrameworkNarrowString&, int32_t& s) override {
    setStatus(tStatusRef::of(s), kErrUnsupported, kSource, __LINE__);
  }
  void read(tFrameworkWideString&, int32_t& s) override {
    setStatus(tStatusRef::of(s), kErrUnsupported, kSource, __LINE__);
  }

 private:
  iObjectReader& _r;
};

}  // namespace

tInputTimingControllerSettings::tInputTimingControllerSettings(const tInputTimingControllerSettings& other)
    : tObject(), tSettingsFrame(other) {
  *this = other;
}

tInputTimingControllerSettings& tInputTimingControllerSettings::operator=(
    const tInputTimingControllerSettings& other) {
  if (this == &other) return *this;
  record = other.record;
  block.primitiveIdentifier = other.block.primitiveIdentifier;
  block.auxWord0 = other.block.auxWord0;
  block.lockRate = other.block.lockRate;
  block.refuseCommit = other.block.refuseCommit;
  block.countArgument = other.block.countArgument;
  block.auxWord4 = other.block.auxWord4;
  tSettingsFrame::operator=(other);
  return *this;
}

void tInputTimingControllerSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  tBrokerValueWriter values(writer);
  record.writeExternal(values, status);
  if (status < 0) return;
  block.primitiveIdentifier.writeExternal(writer, status);
  writer.writeU32(block.auxWord0, status);
  writer.writeU32(block.lockRate, status);
  writer.writeU32(block.refuseCommit, status);
  writer.writeU32(block.countArgument, status);
  writer.writeU32(block.auxWord4, status);
}

void tInputTimingControllerSettings::readFields(iObjectReader& reader, int32_t& status) {
  tBrokerValueReader values(reader);
  record.readExternal(values, status);
  if (status < 0) return;
  block.primitiveIdentifier.readExternal(reader, status);
  block.auxWord0 = reader.readU32(status);
  block.lockRate = reader.readU32(status);
  block.refuseCommit = reader.readU32(status);
  block.countArgument = reader.readU32(status);
  block.auxWord4 = reader.readU32(status);
}

}  // namespace nVQTESSL100
