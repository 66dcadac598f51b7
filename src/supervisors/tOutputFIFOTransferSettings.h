// The settings of the output transfers. tOutputFIFOTransferSettings
// configures the programmed-I/O transfer of a bridge board (how many bytes
// one FIFO write takes, how many make one sample set, a finite generation's
// set count, the task's output timing supervisor);
// tOutputDMATransferSettings carries the bulk output transfer's five words,
// its peers and the endpoint it reserves on a USB board.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tOutputFIFOTransferSettings : public tSettingsFrame<tOutputFIFOTransferSettings> {
 public:
  static constexpr uint32_t kNoSupervisor = 0xFFFFFFFF;

  tOutputFIFOTransferSettings() = default;
  tOutputFIFOTransferSettings(const tOutputFIFOTransferSettings& other) : tObject(), tSettingsFrame(other) {
    *this = other;
  }
  tOutputFIFOTransferSettings& operator=(const tOutputFIFOTransferSettings& other);

  bool isSound() const { return true; }
  // u32, u32, u32, u64, u32, u32 in table order.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  uint32_t bytesPerWrite = 0;
  uint32_t bytesPerSet = 0;
  uint32_t finite = 0;
  uint64_t totalSets = 0;
  uint32_t timingSupervisorID = kNoSupervisor;
  uint32_t secondPeerID = kNoSupervisor;

  VQ_OBJECT_CASTS(tOutputFIFOTransferSettings, tSettingsFrame<tOutputFIFOTransferSettings>)
};

class tOutputDMATransferSettings : public tSettingsFrame<tOutputDMATransferSettings> {
 public:
  static constexpr uint32_t kWordCount = 5;
  static constexpr uint32_t kPeerCount = 3;

  tOutputDMATransferSettings() = default;
  tOutputDMATransferSettings(const tOutputDMATransferSettings& other) : tObject(), tSettingsFrame(other) {
    *this = other;
  }
  tOutputDMATransferSettings& operator=(const tOutputDMATransferSettings& other);

  const iResourceIdentifier& getIdentifier() const { return identifier; }
  bool isSound() const { return identifier.isSound(); }
  // Words 0 and 2 signed, the others unsigned; the peers, the identifier,
  // the trailing id.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  int32_t word0 = 0;
  uint32_t word1 = 0;
  int32_t word2 = 1;
  uint32_t word3 = 0;
  uint32_t word4 = 0;
  uint32_t peers[kPeerCount] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  tGeneralIdentifier identifier;
  uint32_t trailingID = 0xFFFFFFFF;

  VQ_OBJECT_CASTS(tOutputDMATransferSettings, tSettingsFrame<tOutputDMATransferSettings>)
};

}  // namespace nVQTESSL100
