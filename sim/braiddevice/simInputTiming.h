// The input side of a simulated USB board: the timing object (tInputTiming,
// class 1360) on objects 0 to 3, and the events it, the FIFO objects and the
// student device's fault source (class 3217) send. It registers the timing
// class on a board and keeps its state; the FIFO objects (class 1361) are the
// board's own (simBraidInputFIFO.h), which this device extends to its
// objects, and the fault events are the board's student-device events
// (simOutputClasses.h), so each class has one handler whoever uses it. A
// test reads what each object was told, scripts the two answer bytes of the
// timing object's stop and fires the events.
//
// Every request is decoded strictly (exact argument shapes, nothing left
// over), so a request of the wrong size never passes for a good one. The
// timing object also follows its own order: arming something that was never
// committed, or starting what is not armed, is answered with
// kSimInputTimingOutOfOrder.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "braiddevice/simBraidBoard.h"

namespace nSim {

inline constexpr int32_t kSimInputTimingOutOfOrder = -225310;

// What method 9 carried, field by field.
struct tSimInputTimingCommit {
  uint32_t counts[6] = {};  // clock B first, clock B reload, clock A first, clock A reload, samples, second count
  uint16_t divideCount = 0;
  std::vector<uint8_t> bytes;  // the 25 u8 fields, request offsets 34 to 58
};

struct tSimInputTimingObject {
  enum class tPhase { kIdle, kBound, kCommitted, kArmed, kRunning, kStopped };
  tPhase phase = tPhase::kIdle;
  uint32_t binds = 0;
  uint32_t commits = 0;
  uint32_t arms = 0;
  uint32_t starts = 0;
  uint32_t stops = 0;
  uint32_t disarms = 0;
  uint32_t uncommits = 0;
  tSimInputTimingCommit lastCommit;
  uint8_t source12Wanted = 0;  // method 11's two flags
  uint8_t blockSource13Wanted = 0;
  std::vector<uint32_t> clockAReloads;  // every method 16
  uint8_t stopReply[2] = {0, 0};        // what method 13 answers
};

class tSimInputTimingDevice {
 public:
  static constexpr uint16_t kTimingClass = 1360;
  static constexpr uint16_t kFIFOClass = kSimInputFIFOClass;
  static constexpr uint16_t kChangeDetectionClass = 1329;
  static constexpr uint16_t kFaultClass = kSimStudentEventClass;
  static constexpr uint16_t kFaultEvent = kSimStudentFaultEvent;

  // Registers class 1360 on the board and has the board's FIFO class serve
  // the same objects. The board must outlive it.
  explicit tSimInputTimingDevice(tSimBraidBoard& board, std::set<uint16_t> objects = {0, 1, 2, 3});
  tSimInputTimingDevice(const tSimInputTimingDevice&) = delete;
  tSimInputTimingDevice& operator=(const tSimInputTimingDevice&) = delete;

  // Read and change between calls (not while a call is in flight).
  tSimInputTimingObject& timing(uint16_t objectId) { return _timing[objectId]; }
  tSimInputFIFOObject& fifo(uint16_t objectId) { return _board.inputFIFO().objects[objectId]; }
  void setStopReply(uint16_t objectId, uint8_t first, uint8_t second);
  // Whether the timing object keeps to its order (on by default).
  void enforceOrder(bool on) { _enforceOrder = on; }

  // The timing object's events.
  void fireSampleClock(uint16_t objectId) { fire(kTimingClass, objectId, 1); }        // source 12
  void fireBlockSource13(uint16_t objectId) { fire(kTimingClass, objectId, 2); }
  void fireTrigger(uint16_t objectId) { fire(kTimingClass, objectId, 5); }            // source 9
  void fireSource14Error(uint16_t objectId) { fire(kTimingClass, objectId, 6); }
  void fireBlockSource8Error(uint16_t objectId) { fire(kTimingClass, objectId, 7); }
  void fireDeviceError(uint16_t objectId) { fire(kTimingClass, objectId, 8); }
  void fireChangeDetectionError(uint16_t objectId) { fire(kChangeDetectionClass, objectId, 3); }
  // Event 9: the 64-bit value as two u32, low word first.
  void fireEvent9(uint16_t objectId, uint64_t value);
  // Any event of the timing object, with a payload of the test's choosing.
  void fireTimingEvent(uint16_t objectId, uint16_t eventId, const std::vector<uint8_t>& payload = {}) {
    _board.fireEvent(kTimingClass, objectId, eventId, 0, payload);
  }
  // The FIFO object's events.
  void fireFIFOOverflow(uint16_t objectId) { fireInputFIFOEvent(_board, objectId, kSimInputFIFOOverflowEvent); }
  void fireFIFOError(uint16_t objectId) { fireInputFIFOEvent(_board, objectId, kSimInputFIFOErrorEvent); }
  // The student device's fault source (object 0).
  void fireFault(int32_t value, uint16_t eventId = kFaultEvent) { fireStudentFault(_board, value, eventId); }

 private:
  void fire(uint16_t classId, uint16_t objectId, uint16_t eventId) { _board.fireEvent(classId, objectId, eventId, 0); }
  int32_t step(tSimInputTimingObject& o, std::initializer_list<tSimInputTimingObject::tPhase> from,
               tSimInputTimingObject::tPhase to);

  tSimBraidBoard& _board;
  std::map<uint16_t, tSimInputTimingObject> _timing;
  bool _enforceOrder = true;
};

}  // namespace nSim
