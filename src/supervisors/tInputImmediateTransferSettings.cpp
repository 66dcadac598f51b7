#include "supervisors/tInputImmediateTransferSettings.h"

#include "support/status.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kSource = "tInputImmediateTransferSettings";

// The transfer record's field walk over the broker's writer and reader. The
// record has no strings.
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

// An empty name still holds its terminating byte; one that cannot have it
// fails the record.
tInputImmediateTransferSettings::tInputImmediateTransferSettings() { _nameFailed = !_factoryName.assign(""); }

tInputImmediateTransferSettings::tInputImmediateTransferSettings(const tInputImmediateTransferSettings& other)
    : tObject(), tSettingsFrame(other) {
  *this = other;
}

tInputImmediateTransferSettings& tInputImmediateTransferSettings::operator=(
    const tInputImmediateTransferSettings& other) {
  if (this == &other) return *this;
  record = other.record;
  primitiveIdentifier = other.primitiveIdentifier;
  timingSupervisorID = other.timingSupervisorID;
  _nameFailed = !other.isSound() || !_factoryName.assign(other._factoryName.c_str(), other._factoryName.size());
  spare1 = other.spare1;
  noDoneAction = other.noDoneAction;
  spare2 = other.spare2;
  tSettingsFrame::operator=(other);
  return *this;
}

void tInputImmediateTransferSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  tBrokerValueWriter values(writer);
  record.writeExternal(values, status);
  if (status < 0) return;
  primitiveIdentifier.writeExternal(writer, status);
  writer.writeU32(timingSupervisorID, status);
  writer.writeString(_factoryName.c_str(), _factoryName.size(), status);
  writer.writeU32(spare1, status);
  writer.writeU32(noDoneAction, status);
  writer.writeU32(spare2, status);
}

void tInputImmediateTransferSettings::readFields(iObjectReader& reader, int32_t& status) {
  tBrokerValueReader values(reader);
  record.readExternal(values, status);
  if (status < 0) return;
  primitiveIdentifier.readExternal(reader, status);
  const uint32_t timing = reader.readU32(status);
  if (status < 0) return;
  reader.readString(_factoryName, status);
  _nameFailed = _factoryName.failed();
  const uint32_t s1 = reader.readU32(status);
  const uint32_t noDone = reader.readU32(status);
  const uint32_t s2 = reader.readU32(status);
  if (status < 0) return;
  timingSupervisorID = timing;
  spare1 = s1;
  noDoneAction = noDone;
  spare2 = s2;
}

}  // namespace nVQTESSL100
