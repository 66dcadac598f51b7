// The calibration side of a simulated USB board, each object registering
// its class on the board it is given (and outliving the board's use):
//
// tSimFlashDataStore (class 1287): the board's EEPROM image in its flash
// data store. Method 8 reads a block (u32 address, u32 count; a byte block
// back, or, scripted, one of another length); 9 and 11 begin and end an
// update; 10 writes a block (u32 address, byte block) inside an update,
// or answers a scripted refusal (kErrRemoteFlashWriteRefused); 241 answers the
// state byte, which each end of an update that followed a prepare (242)
// toggles, unless the store is told not to switch.
//
// tSimCalibrationRecorder: the analog trigger (class 1302: method 8 u32,
// u16, u16, u8, u8; methods 9 and 10 u8) and the calibration PWM (class
// 1283: method 8 u32), each call's method and decoded fields recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "braiddevice/simBraidBoard.h"

namespace nSim {

inline constexpr int32_t kSimFlashWriteRefused = -225265;
inline constexpr int32_t kSimFlashNotInUpdate = -225266;

class tSimFlashDataStore {
 public:
  tSimFlashDataStore(tSimBraidBoard& board, std::vector<uint8_t> image);

  std::vector<uint8_t>& image() { return _image; }

  // What the store saw, in order: "read A N", "begin", "write A N", "end",
  // "state S", "prepare".
  std::vector<std::string> log;
  // The next read answers this many bytes fewer (negative: more).
  int32_t shortenNextRead = 0;
  // Writes from this one on (0-based count of writes) are refused.
  int32_t refuseWriteFrom = -1;
  // An image write's end of update toggles the state byte.
  bool switches = true;
  uint8_t state = 0;
  bool inUpdate = false;
  uint32_t writes = 0;

 private:
  std::vector<uint8_t> _image;
  bool _prepared = false;
};

class tSimCalibrationRecorder {
 public:
  explicit tSimCalibrationRecorder(tSimBraidBoard& board);

  struct tCall {
    uint16_t classId;
    uint8_t methodId;
    std::vector<uint32_t> fields;
  };
  std::vector<tCall> calls;
  // Calls of one class and method.
  std::vector<tCall> of(uint16_t classId, uint8_t methodId) const;
};

}  // namespace nSim
