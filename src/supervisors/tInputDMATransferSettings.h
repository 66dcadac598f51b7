// The settings of a bulk input transfer on a USB board: the two words the
// transfer primitive takes (its completion mode first), the runtime ids of
// the task's transfer coordinator and input timing supervisors, the endpoint
// pool to reserve from and the size of one sample in bytes.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tInputDMATransferSettings : public tSettingsFrame<tInputDMATransferSettings> {
 public:
  static constexpr uint32_t kNoSupervisor = 0xFFFFFFFF;
  // Completion on the timing controller's source-9 event, with the task's
  // is-done action.
  static constexpr int32_t kCompleteOnSource9 = 2;
  static constexpr uint32_t kSampleSizeUnset = 0xFFFFFFFF;

  tInputDMATransferSettings() = default;
  tInputDMATransferSettings(const tInputDMATransferSettings& other);
  tInputDMATransferSettings& operator=(const tInputDMATransferSettings& other);

  const iResourceIdentifier& getIdentifier() const { return endpointIdentifier; }
  bool isSound() const { return endpointIdentifier.isSound(); }
  // Completion mode (signed), the second word, the two ids, the identifier,
  // the sample size.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  int32_t completionMode = kCompleteOnSource9;
  uint32_t secondWord = 0;
  uint32_t coordinatorSupervisorID = kNoSupervisor;
  uint32_t timingSupervisorID = kNoSupervisor;
  tGeneralIdentifier endpointIdentifier;
  uint32_t sampleSize = kSampleSizeUnset;

  VQ_OBJECT_CASTS(tInputDMATransferSettings, tSettingsFrame<tInputDMATransferSettings>)
};

}  // namespace nVQTESSL100
