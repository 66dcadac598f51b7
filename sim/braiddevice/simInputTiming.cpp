/*
 * Runs each timing object through its phases as the board's calls arrive, counting what it was
 * told. Requests with arguments are decoded before the object is touched, so a malformed one
 * leaves it as it was. Arm and start go through step, which checks and moves the phase; the other
 * methods handle the phase themselves. Events go straight out through the board and do not change
 * the phase.
 */
#include "braiddevice/simInputTiming.h"

namespace nSim {

using tPhase = tSimInputTimingObject::tPhase;

tSimInputTimingDevice::tSimInputTimingDevice(tSimBraidBoard& board, std::set<uint16_t> objects) : _board(board) {
  for (uint16_t id : objects) _timing[id];
  board.addInputFIFOObjects(objects);
  tSimClass& timing = board.addClass(kTimingClass, "tInputTiming").objects(objects);
  timing.method(8, [this](tSimCall& call) {
    tSimInputTimingObject& o = _timing[call.objectId];
    ++o.binds;
    // Binding again later is counted but does not throw away a commit or a running state.
    if (o.phase == tPhase::kIdle) o.phase = tPhase::kBound;
    return 0;
  });
  timing.method(9, [this](tSimCall& call) {
    tSimInputTimingCommit c;
    for (uint32_t& v : c.counts) v = call.in.u32();
    c.divideCount = call.in.u16();
    for (int i = 0; i < 25; ++i) c.bytes.push_back(call.in.u8());
    if (call.in.failed()) return kSimMalformedPayload;
    tSimInputTimingObject& o = _timing[call.objectId];
    // Any phase but armed and running may commit, so an object that was never bound can too, and a
    // committed one can be committed anew.
    if (_enforceOrder && (o.phase == tPhase::kArmed || o.phase == tPhase::kRunning)) return kSimInputTimingOutOfOrder;
    ++o.commits;
    o.lastCommit = c;
    o.phase = tPhase::kCommitted;
    return 0;
  });
  timing.method(10, [this](tSimCall& call) {
    tSimInputTimingObject& o = _timing[call.objectId];
    // Stopped is accepted as well, so a stopped object can be armed again without a new commit.
    if (int32_t refused = step(o, {tPhase::kCommitted, tPhase::kStopped}, tPhase::kArmed)) return refused;
    ++o.arms;
    return 0;
  });
  timing.method(11, [this](tSimCall& call) {
    uint8_t a = call.in.u8();
    uint8_t b = call.in.u8();
    if (call.in.failed()) return kSimMalformedPayload;
    tSimInputTimingObject& o = _timing[call.objectId];
    if (_enforceOrder && o.phase != tPhase::kArmed) return kSimInputTimingOutOfOrder;
    o.source12Wanted = a;
    o.blockSource13Wanted = b;
    return 0;
  });
  timing.method(12, [this](tSimCall& call) {
    tSimInputTimingObject& o = _timing[call.objectId];
    if (int32_t refused = step(o, {tPhase::kArmed}, tPhase::kRunning)) return refused;
    ++o.starts;
    return 0;
  });
  timing.method(13, [this](tSimCall& call) {
    tSimInputTimingObject& o = _timing[call.objectId];
    ++o.stops;
    // A stop is counted and answered in every phase, but only an armed or running object becomes
    // stopped.
    if (o.phase == tPhase::kRunning || o.phase == tPhase::kArmed) o.phase = tPhase::kStopped;
    call.out.u8(o.stopReply[0]);
    call.out.u8(o.stopReply[1]);
    return 0;
  });
  timing.method(14, [this](tSimCall& call) {
    // Always taken: disarm tidies up after whatever went before.
    tSimInputTimingObject& o = _timing[call.objectId];
    ++o.disarms;
    // Back to committed, so the next arm needs no new commit. Idle and bound objects stay put, as
    // they have no commit to return to.
    if (o.phase == tPhase::kArmed || o.phase == tPhase::kRunning || o.phase == tPhase::kStopped)
      o.phase = tPhase::kCommitted;
    return 0;
  });
  timing.method(15, [this](tSimCall& call) {
    tSimInputTimingObject& o = _timing[call.objectId];
    ++o.uncommits;
    o.phase = tPhase::kBound;
    return 0;
  });
  timing.method(16, [this](tSimCall& call) {
    uint32_t count = call.in.u32();
    if (call.in.failed()) return kSimMalformedPayload;
    _timing[call.objectId].clockAReloads.push_back(count);
    return 0;
  });

}

// Moves to the new phase if the present one is listed, else refuses and leaves it: arming a bound
// object keeps it bound. With the order not enforced every phase passes, but the phase still
// moves.
int32_t tSimInputTimingDevice::step(tSimInputTimingObject& o, std::initializer_list<tPhase> from, tPhase to) {
  bool allowed = !_enforceOrder;
  for (tPhase p : from) allowed = allowed || o.phase == p;
  if (!allowed) return kSimInputTimingOutOfOrder;
  o.phase = to;
  return 0;
}

void tSimInputTimingDevice::setStopReply(uint16_t objectId, uint8_t first, uint8_t second) {
  tSimInputTimingObject& o = _timing[objectId];
  o.stopReply[0] = first;
  o.stopReply[1] = second;
}

void tSimInputTimingDevice::fireEvent9(uint16_t objectId, uint64_t value) {
  std::vector<uint8_t> payload;
  // The value 0x0000000500000007 is sent as the words 7 and 5.
  appendBE32(payload, static_cast<uint32_t>(value));
  appendBE32(payload, static_cast<uint32_t>(value >> 32));
  _board.fireEvent(kTimingClass, objectId, 9, 0, payload);
}

}  // namespace nSim
