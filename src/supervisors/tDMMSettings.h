// The settings of a multimeter task on the student device: two
// configuration values (the low byte of each goes to the device at commit),
// the multimeter object to reserve, and three values the framework carries.
//
// External form: the two configuration values, the identifier, the three
// values (u32 each), the base part.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tDMMSettings final : public tSettingsFrame<tDMMSettings> {
 public:
  static constexpr uint32_t kValueCount = 3;

  tDMMSettings() = default;
  tDMMSettings(const tDMMSettings& other) : tObject(), tSettingsFrame(other) { *this = other; }
  tDMMSettings& operator=(const tDMMSettings& other);

  const tGeneralIdentifier& getIdentifier() const { return identifier; }
  bool isSound() const { return identifier.isSound(); }
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  uint32_t configuration[2] = {};
  tGeneralIdentifier identifier;
  uint32_t values[kValueCount] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

  VQ_OBJECT_CASTS(tDMMSettings, tSettingsFrame<tDMMSettings>)
};

}  // namespace nVQTESSL100
