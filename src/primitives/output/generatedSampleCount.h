// How many samples an output timer has generated, from what the timing
// controller knows of the generation and what the timer's counters show.
// The bridge boards' controller reads the counter positions from the output
// timer; the remote controller gets them from the device. One formula for
// both.
//
// A cycle is one segment of `firstSegmentLength` samples followed by
// `segmentCount` - 1 segments of the later length (`segmentLength`, or the
// first length when it is 0, as the timer is loaded). The update counter
// counts the samples of the present segment down from its length - 1 to 0;
// the segment counter counts the segments of the present cycle down from
// `segmentCount` - 1 to 0.
#pragma once

#include <cstdint>

namespace nVQTESSP100 {

struct tGenerationShape {
  uint32_t firstSegmentLength;
  uint32_t segmentLength;  // 0: as long as the first
  uint32_t segmentCount;
};

struct tGenerationProgress {
  uint64_t cycles;        // completed cycles (segment-counter terminal counts seen)
  bool cycleJustEnded;    // a terminal count came since the last count: exactly `cycles` cycles
  uint32_t updatePosition;   // update counter read-back
  uint32_t segmentPosition;  // segment counter read-back
};

// The samples per cycle; 0 for a shape with a zero length or count.
uint64_t samplesPerCycle(const tGenerationShape& shape);

// False, with `count` untouched, when the shape has a zero length or count,
// when the positions are ones that a timer loaded with this shape cannot
// show (they come from the hardware), or when the count would not fit 64
// bits.
bool computeGeneratedSampleCount(const tGenerationShape& shape, const tGenerationProgress& progress,
                                 uint64_t& count);

}  // namespace nVQTESSP100
