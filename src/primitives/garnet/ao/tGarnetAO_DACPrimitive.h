// One AO channel of a Garnet board: the converter lives in the Garnet
// board's own logic, outside the QTM3, and takes a sample as one 32-bit
// store of the sign-extended code into the channel's data register (0x30 +
// 4c), without soft copy or read-back. Its settings are accepted and kept
// but change nothing: the channel has no configuration of its own.
#pragma once

#include <cstdint>

#include "primitives/ao/iAO_DACPrimitive.h"
#include "regmaps/boardmaps/tGarnet.h"

namespace nVQTESSP100 {

class tGarnetAO_DACPrimitive final : public iAO_DACPrimitive {
 public:
  VQ_OBJECT_CASTS(tGarnetAO_DACPrimitive, iAO_DACPrimitive)

  static constexpr uint32_t kChannelCount = 64;

  // The map is the board's, not owned. Writes the initial code. A null map
  // gives kErrMissingObject, a channel beyond the board's 64
  // kErrIndexOutOfRange; such a channel never writes.
  tGarnetAO_DACPrimitive(tGarnet* garnet, uint32_t channel, int16_t initialCode, tStatus2& status);
  ~tGarnetAO_DACPrimitive() override = default;
  tGarnetAO_DACPrimitive(const tGarnetAO_DACPrimitive&) = delete;
  tGarnetAO_DACPrimitive& operator=(const tGarnetAO_DACPrimitive&) = delete;

  void setSettings(const tAO_DACSettings& settings, tStatus2& status) override;
  void commit(tStatus2&) override {}
  void arm(tStatus2&) override {}
  void start(tStatus2&) override {}
  void stop(tStatus2&) override {}
  void disarm(tStatus2&) override {}
  void uncommit(tStatus2&) override {}
  void requestCancel(tStatus2&) override {}
  bool writeSample(const void* value, tStatus2& status) override;
  void setBlockFlag(uint8_t, tStatus2&) override {}

  const tAO_DACSettings& getSettings() const { return _settings; }
  uint32_t getChannel() const { return _channel; }

 private:
  tGarnet::tRegArray30W* _data = nullptr;
  uint32_t _channel;
  tAO_DACSettings _settings = {0, 0, 1, 0, 0, 7};
};

}  // namespace nVQTESSP100
