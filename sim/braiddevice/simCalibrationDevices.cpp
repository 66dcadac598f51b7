/*
 * Serves a byte image over numbered methods on a simulated board, and records the decoded
 * arguments of calls to two further classes. Both constructors register handlers that capture the
 * object itself, so requests reaching the board change its public members directly, and a test
 * reads or scripts those members between calls. For the image, a write is accepted only between a
 * begin and an end, while reads work at any time. A prepare before the end lets that end toggle
 * the state byte.
 */
#include "braiddevice/simCalibrationDevices.h"

#include <algorithm>

namespace nSim {

// The handlers hold this object's address, so a copy or a moved-to object would not receive the
// board's calls.
tSimFlashDataStore::tSimFlashDataStore(tSimBraidBoard& board, std::vector<uint8_t> image) : _image(std::move(image)) {
  board.addClass(1287, "tMutableVirtualizedFlashDataStore")
      .method(8,
              [this](tSimCall& call) {
                const uint32_t address = call.in.u32();
                const uint32_t count = call.in.u32();
                // Logged before the range check, so refused reads appear too, with the count asked
                // for rather than the count returned.
                log.push_back("read " + std::to_string(address) + " " + std::to_string(count));
                // The sum is widened to 64 bits because address 0xFFFFFFFF with count 2 would wrap
                // to 1 in 32 bits and pass the check.
                if (uint64_t{address} + count > _image.size()) return kSimFlashNotInUpdate;
                std::vector<uint8_t> bytes(_image.begin() + address, _image.begin() + address + count);
                // Shortening stops at an empty block: asking 4 bytes with shortenNextRead 6
                // returns none. A value of -3 instead appends three 0xAA bytes.
                if (shortenNextRead > 0) bytes.resize(bytes.size() - std::min<size_t>(bytes.size(), shortenNextRead));
                if (shortenNextRead < 0) bytes.resize(bytes.size() + static_cast<size_t>(-shortenNextRead), 0xAA);
                // The change applies to one read. A read refused for its range returns earlier and
                // leaves it pending.
                shortenNextRead = 0;
                call.out.byteBlock(bytes);
                return 0;
              })
      .method(9,
              [this](tSimCall&) {
                log.push_back("begin");
                inUpdate = true;
                return 0;
              })
      .method(10,
              [this](tSimCall& call) {
                const uint32_t address = call.in.u32();
                const std::vector<uint8_t> bytes = call.in.byteBlock();
                log.push_back("write " + std::to_string(address) + " " + std::to_string(bytes.size()));
                // Refused writes use up an index as well. With refuseWriteFrom at 2, writes 0 and
                // 1 can pass and every later one is refused until the field changes.
                const uint32_t index = writes++;
                if (refuseWriteFrom >= 0 && index >= static_cast<uint32_t>(refuseWriteFrom))
                  return kSimFlashWriteRefused;
                if (!inUpdate || uint64_t{address} + bytes.size() > _image.size()) return kSimFlashNotInUpdate;
                std::copy(bytes.begin(), bytes.end(), _image.begin() + address);
                return 0;
              })
      .method(11,
              [this](tSimCall&) {
                log.push_back("end");
                if (!inUpdate) return kSimFlashNotInUpdate;
                inUpdate = false;
                // _prepared stays set, so after one prepare each accepted end flips the lowest
                // bit: 0, 1, 0.
                if (_prepared && switches) state ^= 1;
                return 0;
              })
      .method(241,
              [this](tSimCall& call) {
                log.push_back("state " + std::to_string(state));
                call.out.u8(state);
                return 0;
              })
      .method(242, [this](tSimCall&) {
        log.push_back("prepare");
        _prepared = true;
        return 0;
      });
}

tSimCalibrationRecorder::tSimCalibrationRecorder(tSimBraidBoard& board) {
  board.addClass(1302, "tAnalogTrigger")
      .method(8,
              [this](tSimCall& call) {
                tCall c{1302, 8, {}};
                // One statement per field keeps decoding in payload order; the narrower values are
                // widened to u32.
                c.fields.push_back(call.in.u32());
                c.fields.push_back(call.in.u16());
                c.fields.push_back(call.in.u16());
                c.fields.push_back(call.in.u8());
                c.fields.push_back(call.in.u8());
                calls.push_back(c);
                return 0;
              })
      .method(9,
              [this](tSimCall&) {
                calls.push_back({1302, 9, {}});
                return 0;
              })
      .method(10, [this](tSimCall& call) {
        calls.push_back({1302, 10, {call.in.u8()}});
        return 0;
      });
  board.addClass(1283, "tCalPWM").method(8, [this](tSimCall& call) {
    calls.push_back({1283, 8, {call.in.u32()}});
    return 0;
  });
}

std::vector<tSimCalibrationRecorder::tCall> tSimCalibrationRecorder::of(uint16_t classId, uint8_t methodId) const {
  std::vector<tCall> found;
  // Matches are copied out in the order the calls arrived.
  for (const tCall& c : calls)
    if (c.classId == classId && c.methodId == methodId) found.push_back(c);
  return found;
}

}  // namespace nSim
