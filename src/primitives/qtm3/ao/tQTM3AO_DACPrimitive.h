// One channel of a bridge board's QTM3 AO block: its 8-bit configuration
// byte (bits 0..2 source, 3..5 mode, 6 from setting 1, 7 from setting 2; a
// soft copy, written only when it changed) and its DAC data register, into
// which a sample goes as one 32-bit store with no soft copy, lock or
// read-back. Every configuration sequence ends with a read of the block's
// read-back register. Products whose AO is coupled to the AI block also
// carry the mode into AI register 0x24 + channel (channels 0..3 only).
//
// The channel is built by the board's AO bundle and reserved per channel by
// the AO DAC supervisor; it has no state machine and no lock of its own (one
// task owns a channel; the block flag is reached through channel 0 only).
#pragma once

#include <cstdint>

#include "primitives/ao/iAO_DACPrimitive.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tAO.h"

namespace nVQTESSP100 {

class tQTM3AO_DACPrimitive final : public iAO_DACPrimitive {
 public:
  VQ_OBJECT_CASTS(tQTM3AO_DACPrimitive, iAO_DACPrimitive)

  // The block's configuration bytes; it has sixteen data registers, of which
  // a channel uses the one of its own index.
  static constexpr uint32_t kChannelCount = 8;
  // The channels that have a coupling bit in the AI block.
  static constexpr uint32_t kCoupledChannelCount = 4;

  // The maps are the board's first AO and AI maps, not owned; the AI map is
  // needed only with the coupling flag. Programs the default configuration
  // (byte 0x80), then writes the initial code to the data register. A null
  // map gives kErrMissingObject, a channel beyond the block
  // kErrIndexOutOfRange; such a channel refuses every later operation with
  // kErrMissingObject and touches nothing.
  tQTM3AO_DACPrimitive(tAO* ao, tAI* ai, uint32_t channel, uint32_t couplingFlag, int16_t initialCode,
                       tStatus2& status);
  ~tQTM3AO_DACPrimitive() override = default;
  tQTM3AO_DACPrimitive(const tQTM3AO_DACPrimitive&) = delete;
  tQTM3AO_DACPrimitive& operator=(const tQTM3AO_DACPrimitive&) = delete;

  void setSettings(const tAO_DACSettings& settings, tStatus2& status) override;
  // Programs the configuration byte; a refusal is followed by uncommit on a
  // status of its own, so the first error is the one the caller sees.
  void commit(tStatus2& status) override;
  void arm(tStatus2& status) override;
  void start(tStatus2& status) override;
  void stop(tStatus2& status) override;
  void disarm(tStatus2& status) override;
  // Clears bit 6 of the configuration byte.
  void uncommit(tStatus2& status) override;
  void requestCancel(tStatus2& status) override;
  bool writeSample(const void* value, tStatus2& status) override;
  // AO register 0x69 bit 0.
  void setBlockFlag(uint8_t value, tStatus2& status) override;

  const tAO_DACSettings& getSettings() const { return _settings; }
  uint32_t getChannel() const { return _channel; }

 private:
  bool usable(tStatus2& status);
  __attribute__((noinline)) bool writeSampleThroughBus(const void* value, tStatus2& status);
  void programConfiguration(tStatus2& status);
  uint32_t translateModeCode(uint32_t mode, tStatus2& status) const;
  uint32_t translateSourceCode(uint32_t source, tStatus2& status) const;
  void setConfigurationBits(uint32_t mask, uint32_t shift, uint32_t value, tStatus2& status);

  // The data register's place in the mapped window; null on any other bus
  // and when the channel refused construction.
  volatile uint32_t* _directData = nullptr;
  tAO::tRegArray0x00W* _data = nullptr;  // null when the channel refused construction
  tAO::tRegArray0x4C* _configuration = nullptr;
  tAO* _ao;
  tAI* _ai;
  uint32_t _channel;
  uint32_t _couplingFlag;
  tAO_DACSettings _settings = {0, 0, 1, 0, 0, 7};
};

}  // namespace nVQTESSP100
