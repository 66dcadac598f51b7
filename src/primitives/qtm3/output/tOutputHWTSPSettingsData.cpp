#include "primitives/qtm3/output/tOutputHWTSPSettingsData.h"

#include <cstring>

#include "support/status.h"
#include "support/tStatusRecord.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tOutputHWTSPSettingsData";

// A read reserves at most this many elements before they arrive; a longer
// list grows as its elements are actually read, so what it holds is always
// backed by bytes the reader had.
constexpr uint32_t kReserveAhead = 64;

// Sets the list's failure flag without touching its elements.
void markFailed(tVector<uint32_t>& list) { list.reserve(SIZE_MAX); }

void checkList(const tVector<uint32_t>& list, int32_t& status) {
  if (list.failed()) setStatus(tStatusRef::of(status), kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
}

}  // namespace

tOutputHWTSPSettingsData& tOutputHWTSPSettingsData::operator=(const tOutputHWTSPSettingsData& other) {
  if (this == &other) return *this;
  field0 = other.field0;
  lateLimit = other.lateLimit;
  allowLate = other.allowLate;
  field3 = other.field3;
  writeMode = other.writeMode;
  channels.clear();
  if (channels.reserve(other.channels.size())) {
    for (uint32_t channel : other.channels) channels.push_back(channel);
  }
  if (other.channels.failed()) markFailed(channels);
  return *this;
}

bool tOutputHWTSPSettingsData::operator==(const tOutputHWTSPSettingsData& other) const {
  if (channels.size() != other.channels.size()) return false;
  if (channels.size() != 0 &&
      std::memcmp(channels.begin(), other.channels.begin(), channels.size() * sizeof(uint32_t)) != 0) {
    return false;
  }
  return field0 == other.field0 && lateLimit == other.lateLimit && allowLate == other.allowLate &&
         field3 == other.field3 && writeMode == other.writeMode;
}

void tOutputHWTSPSettingsData::writeExternal(iObjectWriter& writer, int32_t& status) const {
  checkList(channels, status);
  if (status < 0) return;
  writer.writeU32(field0, status);
  writer.writeU32(lateLimit, status);
  writer.writeU32(allowLate, status);
  writer.writeI32(field3, status);
  writer.writeI32(writeMode, status);
  const size_t size = channels.size();
  if (size > UINT32_MAX) setStatus(tStatusRef::of(status), kErrCountTooLarge, kSource, __LINE__);
  writer.writeU32(static_cast<uint32_t>(size), status);
  for (uint32_t channel : channels) writer.writeU32(channel, status);
}

void tOutputHWTSPSettingsData::readExternal(iObjectReader& reader, int32_t& status) {
  checkList(channels, status);
  if (status < 0) return;
  field0 = reader.readU32(status);
  lateLimit = reader.readU32(status);
  allowLate = reader.readU32(status);
  field3 = reader.readI32(status);
  writeMode = reader.readI32(status);
  const uint32_t count = reader.readU32(status);
  channels.clear();
  if (status < 0) return;
  channels.reserve(count < kReserveAhead ? count : kReserveAhead);
  // The first element the reader cannot give ends the list: what would
  // follow is made up, whatever the count said.
  for (uint32_t i = 0; i < count && !channels.failed(); ++i) {
    const uint32_t channel = reader.readU32(status);
    if (status < 0) break;
    channels.push_back(channel);
  }
  checkList(channels, status);
}

}  // namespace nVQTESSP100
