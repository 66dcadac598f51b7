// The DI block's rule for the status word that hardware-timed single-point
// correlated input pushes: bit 25 (the sample clock outran the block) wins
// over bit 24 (a sample was missed); a word with neither is good.
#pragma once

#include <cstdint>

#include "qtm3/bridge/tLintelInputHWTSPController.h"

namespace nVQTESSP100 {

class tQTM3DI_HWTSPErrorResolver final : public iHWTSPErrorResolver {
 public:
  static constexpr const char* kSource = "tQTM3DI_HWTSPErrorResolver";
  static constexpr uint32_t kOverrunBit = 25;
  static constexpr uint32_t kMissedBit = 24;

  // The counter and ring size are not part of the DI rule.
  void resolve(uint32_t statusWord, uint32_t expectedCounter, uint32_t ringEntries, tStatus2& status) override;
};

}  // namespace nVQTESSP100
