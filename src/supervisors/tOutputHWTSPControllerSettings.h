// The settings of a hardware-timed single-point output task: the record the
// primitive takes, the primitive to reserve, three peer ids nothing here
// reads, and whether the supervisor leaves the primitive's status alone
// (no stream-writable source announced, codes 400 and 401 check nothing).
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "primitives/qtm3/output/tOutputHWTSPSettingsData.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tOutputHWTSPControllerSettings : public tSettingsFrame<tOutputHWTSPControllerSettings> {
 public:
  static constexpr uint32_t kPeerCount = 3;

  tOutputHWTSPControllerSettings() = default;
  tOutputHWTSPControllerSettings(const tOutputHWTSPControllerSettings& other) : tObject(), tSettingsFrame(other) {
    *this = other;
  }
  tOutputHWTSPControllerSettings& operator=(const tOutputHWTSPControllerSettings& other);

  const iResourceIdentifier& getIdentifier() const { return primitiveIdentifier; }
  bool isSound() const { return !record.failed() && primitiveIdentifier.isSound(); }
  // The record, the identifier, the three peer ids, noStatusChecks.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  nVQTESSP100::tOutputHWTSPSettingsData record;
  tGeneralIdentifier primitiveIdentifier;
  uint32_t peers[kPeerCount] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  uint32_t noStatusChecks = 0;

  VQ_OBJECT_CASTS(tOutputHWTSPControllerSettings, tSettingsFrame<tOutputHWTSPControllerSettings>)
};

}  // namespace nVQTESSL100
