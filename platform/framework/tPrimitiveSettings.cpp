/*
 * Writes and reads the runtime primitive id that settings carry in their base part; a failed read
 * leaves the old id in place.
 */
#include "framework/tPrimitiveSettings.h"

namespace nVQWEG100 {

void tPrimitiveSettings::writeBaseExternal(iObjectWriter& writer, int32_t& status) const {
  if (frameworkFailed(status)) return;
  writer.writeU32(_runtimePrimitiveID, status);
}

void tPrimitiveSettings::readBaseExternal(iObjectReader& reader, int32_t& status) {
  if (frameworkFailed(status)) return;
  const uint32_t id = reader.readU32(status);
  if (!frameworkFailed(status)) _runtimePrimitiveID = id;
}

}  // namespace nVQWEG100
