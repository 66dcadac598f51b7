// The input FIFO objects of a simulated USB board (tInputFIFO, class 1361):
// their state, which the board keeps, and their events. One handler serves
// the class (simBraidInputFIFO.cpp): method 8 programs a FIFO (five u32 and
// three u8), 9 clears it (what the board's PLL post-flush asks for) and 10
// flushes it, each with a payload of exactly that shape. The board has the
// AI FIFO (object 2) from the start; the input timing device adds the others
// it serves.
#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace nSim {

class tSimBraidBoard;

inline constexpr uint16_t kSimInputFIFOClass = 1361;
inline constexpr uint16_t kSimInputFIFOOverflowEvent = 2;
inline constexpr uint16_t kSimInputFIFOErrorEvent = 3;

// What method 8 carried.
struct tSimInputFIFOProgram {
  uint32_t words[5] = {};
  uint8_t bytes[3] = {};
};

struct tSimInputFIFOObject {
  uint32_t programs = 0;
  uint32_t flushes = 0;
  uint32_t clears = 0;
  tSimInputFIFOProgram lastProgram;
};

struct tSimInputFIFOState {
  std::set<uint16_t> objectIds{2};
  std::map<uint16_t, tSimInputFIFOObject> objects;
  uint32_t clears = 0;  // method 9 on any object
};

void fireInputFIFOEvent(tSimBraidBoard& board, uint16_t objectId, uint16_t eventId, int32_t value = 0);

}  // namespace nSim
