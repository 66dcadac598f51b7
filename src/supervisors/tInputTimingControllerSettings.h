// The settings of an input timing task: the timing record the controller
// takes, and the identifier block (the controller to reserve and five words
// the supervisor reads: a clock-rate lock, a commit refusal and the
// argument the scheduler action is counted with), assigned, written and
// read as one unit.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "primitives/input/inputSettingsData.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

struct tInputTimingIdentifierBlock {
  tGeneralIdentifier primitiveIdentifier;
  uint32_t auxWord0 = 0;
  uint32_t lockRate = 0;
  uint32_t refuseCommit = 0;
  uint32_t countArgument = 0;
  uint32_t auxWord4 = 0xFFFFFFFF;
};

class tInputTimingControllerSettings : public tSettingsFrame<tInputTimingControllerSettings> {
 public:
  tInputTimingControllerSettings() = default;
  tInputTimingControllerSettings(const tInputTimingControllerSettings& other);
  tInputTimingControllerSettings& operator=(const tInputTimingControllerSettings& other);

  const iResourceIdentifier& getIdentifier() const { return block.primitiveIdentifier; }
  bool isSound() const { return block.primitiveIdentifier.isSound(); }
  // The record, then (while good) the identifier and the five words.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  tInputTimingSettingsData record;
  tInputTimingIdentifierBlock block;

  VQ_OBJECT_CASTS(tInputTimingControllerSettings, tSettingsFrame<tInputTimingControllerSettings>)
};

}  // namespace nVQTESSL100
