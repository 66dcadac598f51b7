// The settings of an analog-trigger task: the six trigger words the
// supervisor pushes into the trigger (source, condition, the two levels,
// the channel of source 1, a word for the triggers that use it), the
// trigger to reserve, and four values the framework carries.
//
// External form: words 0 and 1 (i32), 2 and 3 (u32), word 5 (i32) before
// word 4 (u32), the four values (u32), the identifier, the base part.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tAnalogTriggerSettings final : public tSettingsFrame<tAnalogTriggerSettings> {
 public:
  static constexpr uint32_t kWordCount = 6;
  static constexpr uint32_t kValueCount = 4;

  tAnalogTriggerSettings() = default;
  tAnalogTriggerSettings(const tAnalogTriggerSettings& other) : tObject(), tSettingsFrame(other) { *this = other; }
  tAnalogTriggerSettings& operator=(const tAnalogTriggerSettings& other);

  const tGeneralIdentifier& getIdentifier() const { return identifier; }
  bool isSound() const { return identifier.isSound(); }
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  uint32_t words[kWordCount] = {};
  tGeneralIdentifier identifier;
  uint32_t values[kValueCount] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

  VQ_OBJECT_CASTS(tAnalogTriggerSettings, tSettingsFrame<tAnalogTriggerSettings>)
};

}  // namespace nVQTESSL100
