// The codes an AO channel's mode and source settings take on the QTM3 block
// and on a USB board's DAC: settings 0..7 have fixed codes (or a refusal),
// settings 8..11 name channels 0..3, coded by the named channel's place
// among the three other channels (4, 5, 6); naming the channel itself is
// refused.
#pragma once

#include <cstdint>

#include "support/statusCodes.h"

namespace nVQTESSP100 {

struct tAOCode {
  uint32_t code;
  int32_t refusal;  // 0: accepted
};

inline constexpr uint32_t kFirstChannelSetting = 8;
inline constexpr uint32_t kLastChannelSetting = 11;

// The code of a setting that names another channel; refused (false) for the
// channel itself.
constexpr bool aoOtherChannelCode(uint32_t setting, uint32_t channel, uint32_t& code) {
  const uint32_t named = setting - kFirstChannelSetting;
  if (named == channel) return false;
  code = 4 + named - (named > channel ? 1 : 0);
  return true;
}

// Modes 2 and 7, the channel itself and anything above 11:
// kErrAOModeRefused.
constexpr tAOCode aoModeCode(uint32_t mode, uint32_t channel) {
  constexpr tAOCode kFixed[kFirstChannelSetting] = {{0, 0}, {1, 0}, {0, kErrAOModeRefused}, {2, 0},
                                                    {3, 0}, {0, 0}, {1, 0}, {0, kErrAOModeRefused}};
  if (mode < kFirstChannelSetting) return kFixed[mode];
  uint32_t code = 0;
  if (mode <= kLastChannelSetting && aoOtherChannelCode(mode, channel, code)) return {code, 0};
  return {0, kErrAOModeRefused};
}

// Source 0 names none, 5 and 6 are sources a channel cannot take; source 2,
// the channel itself and anything above 11 are refused with `invalid` (the
// QTM3 block and the USB device report that case differently).
constexpr tAOCode aoSourceCode(uint32_t source, uint32_t channel, int32_t invalid) {
  const tAOCode kFixed[kFirstChannelSetting] = {{0, kErrAOSourceMissing}, {1, 0}, {0, invalid}, {2, 0}, {3, 0},
                                                {0, kErrAOSourceRefused},  {0, kErrAOSourceRefused}, {0, 0}};
  if (source < kFirstChannelSetting) return kFixed[source];
  uint32_t code = 0;
  if (source <= kLastChannelSetting && aoOtherChannelCode(source, channel, code)) return {code, 0};
  return {0, invalid};
}

// Modes 5 and 6 couple the channel to the AI side.
constexpr bool isCoupledAOMode(uint32_t mode) { return mode == 5 || mode == 6; }

}  // namespace nVQTESSP100
