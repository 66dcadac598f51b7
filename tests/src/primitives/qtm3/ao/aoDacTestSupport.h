// Fixtures of the AO channel tests: the AO and AI blocks at their places in
// one simulated QTM3 window, each behind a memory-mapped bus of its own with
// the block's read-back register, so that the log shows every access of
// both blocks in the order it happened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tAO.h"
#include "simRegisterWindow.h"
#include "testkit/mapTestSupport.h"

namespace nAODacTest {

using namespace nMapTest;

inline constexpr uint32_t kAIBlock = 0x270;
inline constexpr uint32_t kAIReadBack = 0x04;
inline constexpr uint32_t kAOBlock = 0x400;
inline constexpr uint32_t kAOReadBack = 0x58;
inline constexpr uint32_t kWindowSize = 0x500;

// Offsets in the whole window.
constexpr uint32_t aoData(uint32_t channel) { return kAOBlock + 4 * channel; }
constexpr uint32_t aoConfiguration(uint32_t channel) { return kAOBlock + 0x4C + channel; }
constexpr uint32_t aiCoupling(uint32_t channel) { return kAIBlock + 0x24 + channel; }
inline constexpr uint32_t kAOBlockFlag = kAOBlock + 0x69;

inline tAccess aoReadBack() { return rd(kAOBlock + kAOReadBack, 4, 0); }
inline tAccess aiReadBack() { return rd(kAIBlock + kAIReadBack, 4, 0); }

struct tQTM3Blocks {
  tQTM3Blocks() {
    tStatus2 status;
    ao = buildMap<tAO>(aoBus, &status);
    ai = buildMap<tAI>(aiBus, &status);
    EXPECT_EQ(status.getCode(), 0);
    window.clearLog();
  }

  std::vector<tAccess> take() { return takeLog(window); }

  nSim::tSimRegisterWindow window{kWindowSize};
  tMemoryMappedRegisterBus aoBus{static_cast<volatile uint8_t*>(window.base()) + kAOBlock, 0xAC, kAOReadBack,
                                 nullptr};
  tMemoryMappedRegisterBus aiBus{static_cast<volatile uint8_t*>(window.base()) + kAIBlock, 0x90, kAIReadBack,
                                 nullptr};
  std::unique_ptr<tAO> ao;
  std::unique_ptr<tAI> ai;
};

}  // namespace nAODacTest
