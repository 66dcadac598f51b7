// The settings of a change-detection task: the 40-byte record the
// change-detection primitive copies, the identifier the primitive is
// reserved under, the runtime ids of an optional scheduler-action peer and
// of the digital-readable peer whose port the programmed-I/O task samples,
// and two words carried along.
#pragma once

#include <cstdint>

#include "framework/frameworkStatus.h"
#include "framework/identifiers.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tQTM3ChangeDetectionSettings : public tSettingsFrame<tQTM3ChangeDetectionSettings> {
 public:
  tQTM3ChangeDetectionSettings() = default;
  tQTM3ChangeDetectionSettings(const tQTM3ChangeDetectionSettings& other) = default;
  tQTM3ChangeDetectionSettings& operator=(const tQTM3ChangeDetectionSettings& other);

  // The wait mode is signed in the external form; the primitive reads its
  // bits as a mode.
  int32_t waitMode() const { return static_cast<int32_t>(record.waitMode); }
  void setWaitMode(int32_t mode) { record.waitMode = static_cast<uint32_t>(mode); }

  nVQTESSP100::tChangeDetectionSettings record;
  tGeneralIdentifier& primitiveIdentifier() { return _identifier; }
  const tGeneralIdentifier& getIdentifier() const { return _identifier; }
  uint32_t schedulerActionSupervisorID = nVQWEG100::kNoRuntimePrimitiveID;
  uint32_t digReadableSupervisorID = nVQWEG100::kNoRuntimePrimitiveID;
  uint32_t thirdWord = 0xFFFFFFFF;
  uint32_t fourthWord = 0;

  bool isSound() const { return _identifier.isSound(); }
  // The record (u32, i32, u32, u32, u32, u16, u16, u32, u32, u64), the
  // identifier's own form, then the four words.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  VQ_OBJECT_CASTS(tQTM3ChangeDetectionSettings, tSettingsFrame<tQTM3ChangeDetectionSettings>)

 private:
  tGeneralIdentifier _identifier;
};

}  // namespace nVQTESSL100
