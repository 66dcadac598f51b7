// The update clock of a hardware-timed single-point output task as the
// endpoint sees it: on every tick (one period of the virtual clock, or an
// explicit tick) it pushes the out-timer's status word into the task's
// status-push slot, which moves the slot's sequence byte. Each update can
// be made one of the variants a single-point writer must tell apart:
//
//   on time        status word 0
//   late           status word 0x4 (the timer saw the update come late)
//   overrun        status word 0x8
//   no push        nothing: the writer's wait times out
//
// A push between ticks (pushNow, e.g. from a register hook while the
// writer stores its values) moves the sequence byte before the writer
// waits: the writer is behind the clock.
//
// Runs on the virtual clock like the stream engine; one clock observer at
// a time.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "streamEngineModel.h"

namespace nSim {

class tOutputUpdateClock {
 public:
  enum class tUpdate { kOnTime, kLate, kOverrun, kNoPush };
  static constexpr uint32_t kLateBit = 0x4;
  static constexpr uint32_t kOverrunBit = 0x8;

  // The first tick comes one period from now; periodNanoseconds 0 leaves
  // the clock to explicit ticks.
  tOutputUpdateClock(tLintelBridgeModel& bridge, uint32_t slot, uint64_t periodNanoseconds);
  ~tOutputUpdateClock();
  tOutputUpdateClock(const tOutputUpdateClock&) = delete;
  tOutputUpdateClock& operator=(const tOutputUpdateClock&) = delete;

  // Update n (1 for the first tick) takes this variant; the others are on
  // time unless setEvery changed that.
  void setUpdate(uint32_t update, tUpdate kind);
  void setEvery(tUpdate kind);
  void tick();
  // One push of this status word now, outside the ticks.
  void pushNow(uint32_t word);

  uint32_t ticks() const;
  uint32_t pushes() const;
  uint8_t sequence() const;

 private:
  static void observeClock(void* context, uint64_t now);
  void tickLocked();

  tStatusPushSlotModel _slot;
  uint64_t _period;
  uint64_t _next;
  uint32_t _ticks = 0;
  tUpdate _every = tUpdate::kOnTime;
  std::map<uint32_t, tUpdate> _updates;
  mutable std::mutex _lock;
};

}  // namespace nSim
