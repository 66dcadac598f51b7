// The settings of an AI scanning front end's supervisor: the channel list
// the front end scans, the front end to reserve, whether the supervisor
// runs the front end's commit, arm, disarm and uncommit, and two words it
// only carries. The external form holds them in that order, then the base
// part.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "primitives/ai/tAIChannelList.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tAIScanningFrontEndSettings : public tSettingsFrame<tAIScanningFrontEndSettings> {
 public:
  static constexpr const char* kRegisteredName = "nVQTESSL100::tAIScanningFrontEndSettings";

  tAIScanningFrontEndSettings() = default;
  tAIScanningFrontEndSettings(const tAIScanningFrontEndSettings& other);
  // A list that cannot be copied (or was no sound copy source) leaves the
  // record unsound.
  tAIScanningFrontEndSettings& operator=(const tAIScanningFrontEndSettings& other);

  // A form that fails anywhere leaves the record as it was (kErrValueTooLarge
  // from the byte reader for a form that ends early).
  void readExternal(iObjectReader& reader, int32_t& status) override;

  const iResourceIdentifier& getIdentifier() const { return identifier; }
  bool isSound() const { return !channelList.failed() && !_copyFailed && identifier.isSound(); }
  // The list, then (while good) the identifier and the three words.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  nVQTESSP100::tAIChannelList channelList;
  tGeneralIdentifier identifier;
  uint32_t controlEnabled = 0;
  uint32_t secondWord = 1;
  uint32_t thirdWord = 0xFFFFFFFF;

  VQ_OBJECT_CASTS(tAIScanningFrontEndSettings, tSettingsFrame<tAIScanningFrontEndSettings>)

 private:
  bool _copyFailed = false;
};

}  // namespace nVQTESSL100
