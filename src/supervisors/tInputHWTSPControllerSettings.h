// The settings of a hardware-timed single-point input task: the record the
// primitive's configure takes, the primitive to reserve, two peer ids
// nothing here reads, and whether the supervisor leaves the bus
// controller's overrun checks and the stream registration alone.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "primitives/input/inputSettingsData.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tInputHWTSPControllerSettings : public tSettingsFrame<tInputHWTSPControllerSettings> {
 public:
  tInputHWTSPControllerSettings() = default;
  tInputHWTSPControllerSettings(const tInputHWTSPControllerSettings& other) : tObject(), tSettingsFrame(other) {
    *this = other;
  }
  tInputHWTSPControllerSettings& operator=(const tInputHWTSPControllerSettings& other);

  const iResourceIdentifier& getIdentifier() const { return primitiveIdentifier; }
  bool isSound() const { return primitiveIdentifier.isSound(); }
  // The record, then (while good) the identifier and the three words.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  tInputHWTSPSettingsData record;
  tGeneralIdentifier primitiveIdentifier;
  uint32_t peer1 = 0xFFFFFFFF;
  uint32_t peer2 = 0xFFFFFFFF;
  uint32_t noStatusChecks = 0;

  VQ_OBJECT_CASTS(tInputHWTSPControllerSettings, tSettingsFrame<tInputHWTSPControllerSettings>)
};

}  // namespace nVQTESSL100
