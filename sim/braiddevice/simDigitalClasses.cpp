// The static digital objects of the simulated board.
#include "braiddevice/simDigitalClasses.h"

namespace nSim {

// Registers three classes whose handlers work on this object's ports, watchdog and change
// detection state. They capture its address, so it must stay in place while the board can still
// call them.
tSimDigitalDevice::tSimDigitalDevice(tSimBraidBoard& board) : _board(board) {
  tSimClass& dig = board.addClass(kSimDigControllerClass, "tDigController").objects({0, 1});
  dig.method(8, [this](tSimCall& call) {
       tSimDigPort& p = port(call.objectId);
       ++p.reads;
       call.out.u32(p.levels());
       return 0;
     })
      .method(9,
              [this](tSimCall& call) {
                tSimDigPort& p = port(call.objectId);
                const uint32_t mask = call.in.u32();
                const uint32_t value = call.in.u32();
                // Only masked lines change: values 0xF0 with mask 0x0F and value 0x35 become 0xF5.
                p.values = (p.values & ~mask) | (value & mask);
                return 0;
              })
      .method(10,
              [this](tSimCall& call) {
                tSimDigPort& p = port(call.objectId);
                const uint32_t mask = call.in.u32();
                const uint8_t mode = call.in.u8();
                // Each request is kept in order, since the two masks below hold only the resulting
                // state.
                p.modes.emplace_back(mask, mode);
                // Mode 1 sets the masked lines as outputs and any other mode clears them; the next
                // line does the same for mode 7 and correlated. Starting from outputs 0b0011, mask
                // 0b0110 with mode 1 gives 0b0111. The same mask with mode 7 then leaves outputs
                // 0b0001 and correlated 0b0110, so a request never leaves its lines in both masks.
                p.outputs = mode == 1 ? p.outputs | mask : p.outputs & ~mask;
                p.correlated = mode == 7 ? p.correlated | mask : p.correlated & ~mask;
                return 0;
              })
      .method(11,
              [this](tSimCall& call) {
                ++port(call.objectId).expiryClears;
                return 0;
              })
      .method(13, [this](tSimCall& call) {
        tSimDigPort& p = port(call.objectId);
        p.watchdogFirst = call.in.u32();
        p.watchdogSecond = call.in.u32();
        return 0;
      });

  tSimClass& watchdog = board.addClass(kSimWatchdogClass, "tWatchdog");
  // Builds a handler that stores a fixed value in one watchdog member. The member pointer and
  // value are captured by copy because the handler runs long after this call has returned.
  auto flag = [this](bool tSimWatchdog::* field, bool value) {
    return [this, field, value](tSimCall&) {
      _watchdog.*field = value;
      return 0;
    };
  };
  watchdog.method(8, flag(&tSimWatchdog::enabled, true))
      .method(9, flag(&tSimWatchdog::enabled, false))
      .method(10, flag(&tSimWatchdog::interruptEnabled, true))
      .method(11, flag(&tSimWatchdog::interruptEnabled, false))
      .method(12,
              [this](tSimCall& call) {
                _watchdog.value = call.in.u32();
                return 0;
              })
      .method(13,
              [this](tSimCall& call) {
                tSimWatchdog& w = _watchdog;
                // The payload carries the three u32 fields before the three u16 ones, so these
                // reads must keep their order.
                w.port0Lines = call.in.u32();
                w.port0First = call.in.u32();
                w.port0Third = call.in.u32();
                w.pfiLines = call.in.u16();
                w.pfiFirst = call.in.u16();
                w.pfiThird = call.in.u16();
                ++w.tables;
                return 0;
              })
      .method(14,
              [this](tSimCall&) {
                ++_watchdog.pets;
                return 0;
              })
      .method(15,
              [this](tSimCall&) {
                // Drops the flag that expire() raises. The clear is counted even when nothing had
                // expired.
                _watchdog.expired = false;
                ++_watchdog.clears;
                return 0;
              })
      .method(17, flag(&tSimWatchdog::armed, false))
      .method(18, [this](tSimCall& call) {
        // Arming keeps the byte it came with; method 17 disarms without touching that byte.
        _watchdog.armByte = call.in.u8();
        _watchdog.armed = true;
        return 0;
      });

  tSimClass& changes = board.addClass(kSimChangeDetectionClass, "tChangeDetection");
  changes
      .method(8,
              [this](tSimCall& call) {
                tSimChangeDetection& c = _changes;
                c.port0Rising = call.in.u32();
                c.port0Falling = call.in.u32();
                c.pfiRising = call.in.u16();
                c.pfiFalling = call.in.u16();
                ++c.masksSet;
                return 0;
              })
      .method(9,
              [this](tSimCall&) {
                ++_changes.commits;
                return 0;
              })
      .method(10,
              [this](tSimCall& call) {
                _changes.notify = call.in.u8();
                // The second byte is decoded and discarded so that the handler consumes the whole
                // payload.
                call.in.u8();
                ++_changes.starts;
                return 0;
              })
      .method(11,
              [this](tSimCall& call) {
                tSimChangeDetection& c = _changes;
                const uint32_t asked = call.in.u32();
                const uint32_t timeLeft = call.in.u32();
                c.reads.emplace_back(asked, timeLeft);
                std::vector<uint32_t> words;
                // Takes up to the asked number of samples, oldest first, and does not wait for
                // more. Asking 3 with two queued returns four words, two per sample, and empties
                // the queue; an empty queue gives an empty array.
                for (uint32_t n = 0; n < asked && !c.queue.empty(); ++n) {
                  words.push_back(c.queue.front().first);
                  words.push_back(c.queue.front().second);
                  c.queue.pop_front();
                }
                call.out.u32Array(words);
                // Counted after the samples have left the queue, so a thread that sees the new
                // count knows this read has drained its share.
                _changeReads.fetch_add(1);
                return 0;
              })
      .method(12,
              [this](tSimCall&) {
                ++_changes.stops;
                return 0;
              })
      .method(13,
              [this](tSimCall&) {
                ++_changes.method13Calls;
                return 0;
              })
      .method(14, [this](tSimCall& call) {
        call.out.u8(_changes.method14Answer);
        return 0;
      });
}

// The flag is set before the event fires, so whoever reacts to the event already finds the
// watchdog expired. Neither enabled nor armed is consulted.
void tSimDigitalDevice::expire() {
  _watchdog.expired = true;
  _board.fireEvent(kSimWatchdogClass, 0, kSimWatchdogExpiredEvent, 0);
}

// Each sample is queued before its own event, so a listener that reads at once finds it. Three
// samples fire three events, even if one read takes several samples. The loop walks the caller's
// list, not the queue, so a read during an event does not disturb it.
void tSimDigitalDevice::queueChanges(const std::vector<std::pair<uint32_t, uint32_t>>& samples) {
  for (const auto& sample : samples) {
    _changes.queue.push_back(sample);
    _board.fireEvent(kSimChangeDetectionClass, 0, kSimChangeEvent, 0);
  }
}

}  // namespace nSim
