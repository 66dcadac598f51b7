// What the AI front ends read of the product's front-end descriptor (the
// front-end capability object that the product record reaches through its
// AI tables) besides the range table: the words of tAIFrontEndCaps, by
// meaning. A null descriptor reads as all zeros.
#pragma once

#include <cstdint>
#include <iterator>

#include "caps/tProductCapsRecord.h"

namespace nAIFrontEndDescriptor {

// Words 0..3: the four settling times of the simultaneous-sampling front
// ends, in time unit 2.
inline constexpr uint32_t kSettlingTimeWord = 0;
inline constexpr uint32_t kSettlingTimeCount = 4;
// Low byte non-zero: channel c pairs with channel c + the pairing offset for
// differential measurement.
inline constexpr uint32_t kPairingFlagWord = 4;
inline constexpr uint32_t kPairingOffsetWord = 5;
// Non-zero: the remote scanning front end sends its extra flag.
inline constexpr uint32_t kExtraFlagWord = 6;
// The front end's AI channel count; 0 when the product data gives none (the
// scan-list word's reach is the limit then).
inline constexpr uint32_t kChannelCountWord = 7;
// The simultaneous-sampling products' channel groups: low byte non-zero
// enables them, and the group size (8 where they are enabled).
inline constexpr uint32_t kChannelGroupWord = 8;
inline constexpr uint32_t kGroupSizeWord = 9;

inline uint32_t word(const tAIFrontEndCaps* descriptor, uint32_t index) {
  return descriptor != nullptr && index < std::size(descriptor->words) ? descriptor->words[index] : 0;
}
inline bool channelsPair(const tAIFrontEndCaps* descriptor) { return (word(descriptor, kPairingFlagWord) & 0xFF) != 0; }
inline uint32_t pairingOffset(const tAIFrontEndCaps* descriptor) { return word(descriptor, kPairingOffsetWord); }
inline uint32_t settlingTime(const tAIFrontEndCaps* descriptor, uint32_t index) {
  return index < kSettlingTimeCount ? word(descriptor, kSettlingTimeWord + index) : 0;
}
inline uint32_t channelCount(const tAIFrontEndCaps* descriptor) { return word(descriptor, kChannelCountWord); }
// 0 when the product has no channel groups (or gives no size for them).
inline uint32_t channelGroupSize(const tAIFrontEndCaps* descriptor) {
  return (word(descriptor, kChannelGroupWord) & 0xFF) != 0 ? word(descriptor, kGroupSizeWord) : 0;
}

}  // namespace nAIFrontEndDescriptor
