// The settings of an output timing task: the output timing record the
// controller takes (its scheduler-supervisor id names the peer whose action
// counts the generated samples), the controller to reserve, and the words
// the supervisor reads: whether the update interval is fixed while running
// and whether commits are refused.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "primitives/output/outputTimingSettingsData.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tOutputTimingControllerSettings : public tSettingsFrame<tOutputTimingControllerSettings> {
 public:
  tOutputTimingControllerSettings() = default;
  tOutputTimingControllerSettings(const tOutputTimingControllerSettings& other);
  tOutputTimingControllerSettings& operator=(const tOutputTimingControllerSettings& other);

  const iResourceIdentifier& getIdentifier() const { return primitiveIdentifier; }
  bool isSound() const { return !record.failed() && primitiveIdentifier.isSound(); }
  // The record, the identifier, the four words.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  tOutputTimingSettingsData record;
  tGeneralIdentifier primitiveIdentifier;
  uint32_t fieldA = 0;
  uint32_t fixedUpdateInterval = 0;
  uint32_t refuseCommit = 0;
  uint32_t fieldD = 0xFFFFFFFF;

  VQ_OBJECT_CASTS(tOutputTimingControllerSettings, tSettingsFrame<tOutputTimingControllerSettings>)
};

}  // namespace nVQTESSL100
