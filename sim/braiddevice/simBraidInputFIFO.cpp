// tInputFIFO (class 1361) of a simulated USB board over the board's
// tSimInputFIFOState.
#include "braiddevice/simBraidInputFIFO.h"

#include "braiddevice/simBraidBoard.h"

namespace nSim {

// The class takes the object ids held in the state at registration. Ids that come later reach it
// through addInputFIFOObjects.
void tSimBraidBoard::registerInputFIFOClass() {
  tSimClass& fifo = addClass(kSimInputFIFOClass, "tInputFIFO").objects(_inputFIFO.objectIds);
  fifo.method(8, [](tSimCall& call) {
    tSimInputFIFOProgram p;
    // The payload is decoded into a local first, so a malformed one returns before the object's
    // program count or lastProgram changes.
    for (uint32_t& v : p.words) v = call.in.u32();
    for (uint8_t& v : p.bytes) v = call.in.u8();
    if (call.in.failed()) return kSimMalformedPayload;
    tSimInputFIFOObject& o = call.board.inputFIFO().objects[call.objectId];
    ++o.programs;
    o.lastProgram = p;
    return 0;
  });
  fifo.method(9, [](tSimCall& call) {
    tSimInputFIFOState& state = call.board.inputFIFO();
    // A clear counts twice: once for the whole class and once for the object addressed.
    ++state.clears;
    ++state.objects[call.objectId].clears;
    return 0;
  });
  fifo.method(10, [](tSimCall& call) {
    ++call.board.inputFIFO().objects[call.objectId].flushes;
    return 0;
  });
}

void tSimBraidBoard::addInputFIFOObjects(const std::set<uint16_t>& objectIds) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  for (uint16_t id : objectIds) {
    _inputFIFO.objectIds.insert(id);
    // Indexing creates a zeroed entry for a new id and leaves an existing object's counters alone.
    _inputFIFO.objects[id];
  }
  auto found = _classes.find(kSimInputFIFOClass);
  // The complete set is handed over, not just the new ids.
  if (found != _classes.end()) found->second->objects(_inputFIFO.objectIds);
}

void fireInputFIFOEvent(tSimBraidBoard& board, uint16_t objectId, uint16_t eventId, int32_t value) {
  board.fireEvent(kSimInputFIFOClass, objectId, eventId, value);
}

}  // namespace nSim
