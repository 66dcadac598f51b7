// What the front ends of the simultaneous-sampling families (Quartz,
// Jasper, Beryl) share: the input-mode tables by which a record's two
// selectors become a board-wide mode (a differential channel pair, or an
// internal source with its mode code), the channel reach of their
// per-channel range latches, and the settling times of the product.
//
// Each family has its own codes; the USB data translator uses the Quartz
// and Jasper codes again with lines of its own, so a row carries both.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"

class tStatus2;

namespace nVQTESSP100 {

enum class tSimultaneousFamily : uint8_t { quartz, jasper, beryl };

// Who translates: the board's front end or the USB data translator; each
// reports at lines of its own.
enum class tModeTranslator : uint8_t { frontEnd, dataTranslator };

struct tInputMode {
  bool differential = false;
  uint8_t code = 0;  // the internal source's code; a pair leaves it as it was
};

// The mode of one record. A first selector of the family's table must come
// with one of the second selectors listed for it; any other first selector
// is a channel that must be measured against its pair (first + 8, the first
// being 0..7, 16..23, 32..39 or 48..55). Anything else: kErrIndexOutOfRange
// at the row's line, `mode` unchanged.
bool translateInputMode(tSimultaneousFamily family, tModeTranslator translator, int32_t firstInput,
                        int32_t secondInput, tInputMode& mode, tStatus2& status, const char* source);

// The channels a latch can be selected for: the product's AI channel count,
// never more than the five bits of the channel-select register can name
// (the count the product data gives, or those 32 when it gives none). A
// channel beyond it would index the range cache out of bounds or, cut to
// five bits, alias another channel.
inline constexpr uint32_t kChannelSelectReach = 32;
uint32_t simultaneousChannelCount(const tAIFrontEndCaps* descriptor);

// The product's settling times (time unit 2), by the change that needs them.
enum tSettlingTime : uint32_t {
  kSettleRangeChanged = 0,
  kSettleInternalMode = 1,
  kSettleDifferentialMode = 2,
  kSettleModeCode = 3,
};

}  // namespace nVQTESSP100
