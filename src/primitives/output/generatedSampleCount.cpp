/*
 * Turns the timer's two down-counting positions and the completed cycles into one rising total,
 * refusing positions outside the shape and totals beyond 64 bits. Neither function keeps state
 * between calls.
 */
#include "primitives/output/generatedSampleCount.h"

namespace nVQTESSP100 {

namespace {

uint32_t laterLength(const tGenerationShape& shape) {
  return shape.segmentLength != 0 ? shape.segmentLength : shape.firstSegmentLength;
}

}  // namespace

uint64_t samplesPerCycle(const tGenerationShape& shape) {
  // Without this, a count of 0 would wrap in the subtraction below.
  if (shape.firstSegmentLength == 0 || shape.segmentCount == 0) return 0;
  // At most (2^32 - 1)^2 + 2^32 - 1, which fits.
  return uint64_t{shape.segmentCount - 1} * laterLength(shape) + shape.firstSegmentLength;
}

bool computeGeneratedSampleCount(const tGenerationShape& shape, const tGenerationProgress& progress,
                                 uint64_t& count) {
  const uint64_t perCycle = samplesPerCycle(shape);
  if (perCycle == 0) return false;
  uint64_t done = 0;
  if (__builtin_mul_overflow(progress.cycles, perCycle, &done)) return false;
  // The counter positions are neither used nor checked on this path.
  if (progress.cycleJustEnded) {
    count = done;
    return true;
  }

  const uint32_t u = progress.updatePosition;
  const uint32_t s = progress.segmentPosition;
  if (s >= shape.segmentCount) return false;
  uint64_t inCycle;
  if (shape.segmentCount - s == 1) {
    // The first segment: its length - 1 down to 0.
    if (u >= shape.firstSegmentLength) return false;
    inCycle = shape.firstSegmentLength - u - 1;
  } else {
    const uint32_t later = laterLength(shape);
    if (u >= later) return false;
    // Leaves out the first segment and the present one; s is at most segmentCount - 2 here, so
    // nothing wraps. With lengths 100 and 50, count 4, s = 1 and u = 9: 100 + 1 * 50 + 40 = 190.
    const uint64_t laterSegmentsDone = shape.segmentCount - s - 2;
    inCycle = uint64_t{shape.firstSegmentLength} + laterSegmentsDone * later + (later - u - 1);
  }
  uint64_t total = 0;
  if (__builtin_add_overflow(done, inCycle, &total)) return false;
  count = total;
  return true;
}

}  // namespace nVQTESSP100
