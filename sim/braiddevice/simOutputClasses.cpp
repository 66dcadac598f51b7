// The output objects of the simulated board over its tSimOutputState.
#include "braiddevice/simOutputClasses.h"

#include "braiddevice/simBraidBoard.h"

namespace nSim {

namespace {

// The scripted status of the method, and the events that follow it.
int32_t finish(tSimCall& call, int32_t status) {
  // The handler has already recorded the call, so a scripted status changes what it returns but
  // undoes nothing: a method 12 scripted to fail still sets running and counts a start.
  tSimOutputState& state = call.board.output();
  auto scripted = state.methodStatus.find({call.classId, call.methodId});
  if (scripted != state.methodStatus.end()) status = scripted->second;
  // Events under one key keep the order in which fireAfter added them. They are copied out before
  // the first is fired, so the firing loop holds no iterator into the multimap while fireEvent
  // runs.
  auto range = state.after.equal_range({call.classId, call.methodId});
  std::vector<tSimOutputEvent> events;
  for (auto it = range.first; it != range.second; ++it) events.push_back(it->second);
  for (const tSimOutputEvent& e : events) call.board.fireEvent(e.classId, e.objectId, e.eventId, e.value);
  return status;
}

// The object id is used directly as an index into a two-element array, so these classes may be
// registered for objects 0 and 1 only.
tSimOutputFIFOObject& fifoOf(tSimCall& call) { return call.board.output().fifo[call.objectId]; }
tSimOutputTimingObject& timingOf(tSimCall& call) { return call.board.output().timing[call.objectId]; }

}  // namespace

// Binds each method number to a handler that takes its fields, if it has any, from call.in in
// payload order, notes the call in the output state and ends in finish, which settles the status
// and fires the scripted events. Counters only grow, while plain fields keep the latest value. No
// handler checks the order of calls (method 12 does not look at armed, nor method 11 at
// committed), so a test judges the sequence from the flags and counters.
void tSimBraidBoard::registerOutputClasses() {
  addClass(kSimOutputFIFOClass, "tOutputFIFO")
      .objects({0, 1})
      .method(8,
              [](tSimCall& call) {
                tSimOutputFIFOObject& f = fifoOf(call);
                f.transferEnable = call.in.u8();
                ++f.transferEnableCalls;
                return finish(call, 0);
              })
      .method(9,
              [](tSimCall& call) {
                tSimOutputFIFOObject& f = fifoOf(call);
                // These reads must stay in this order, since each one moves the decoder on: the
                // block with its own length, then two single bytes.
                f.channelOrder = call.in.byteBlock();
                f.fifoMode = call.in.u8();
                f.fifoFlag = call.in.u8();
                ++f.programs;
                return finish(call, 0);
              })
      .method(10,
              [](tSimCall& call) {
                fifoOf(call).sampleBlocks.push_back(call.in.byteBlock());
                return finish(call, 0);
              })
      .method(11, [](tSimCall& call) {
        ++fifoOf(call).starts;
        return finish(call, 0);
      });

  tSimClass& timing = addClass(kSimOutputTimingClass, "tOutputTiming").objects({0, 1});
  timing
      .method(8,
              [](tSimCall& call) {
                tSimOutputTimingObject& t = timingOf(call);
                // A braced list is evaluated from left to right, so element 0 is the first payload
                // byte; ordinary function arguments would not promise that order.
                t.method8Bytes = {call.in.u8(), call.in.u8()};
                ++t.method8Calls;
                return finish(call, 0);
              })
      .method(9,
              [](tSimCall& call) {
                timingOf(call).method9Words = call.in.u32Array();
                return finish(call, 0);
              })
      .method(10,
              [](tSimCall& call) {
                tSimOutputTimingObject& t = timingOf(call);
                tSimOutputCommit commit;
                // Five words and 22 bytes make 5 * 4 + 22 = 42 payload bytes. With the words on
                // request offsets 8 to 27, the bytes fall on 28 to 49, as the struct says.
                for (uint32_t& w : commit.words) w = call.in.u32();
                for (uint8_t& b : commit.bytes) b = call.in.u8();
                t.commit = commit;
                t.committed = true;
                ++t.commits;
                return finish(call, 0);
              })
      .method(11,
              [](tSimCall& call) {
                tSimOutputTimingObject& t = timingOf(call);
                t.armEndpoint = call.in.u8();
                t.armSampleCountFlag = call.in.u8();
                t.armed = true;
                ++t.arms;
                return finish(call, 0);
              })
      .method(12,
              [](tSimCall& call) {
                tSimOutputTimingObject& t = timingOf(call);
                t.startWaitIdle = call.in.u8();
                t.running = true;
                ++t.starts;
                return finish(call, 0);
              })
      .method(13,
              [](tSimCall& call) {
                tSimOutputTimingObject& t = timingOf(call);
                // Stopping leaves armed and committed as they were; methods 14 and 15 clear those
                // separately.
                t.running = false;
                ++t.stops;
                return finish(call, 0);
              })
      .method(14,
              [](tSimCall& call) {
                tSimOutputTimingObject& t = timingOf(call);
                t.armed = false;
                ++t.disarms;
                return finish(call, 0);
              })
      .method(15,
              [](tSimCall& call) {
                tSimOutputTimingObject& t = timingOf(call);
                // Only the flag goes; the fields of the last commit stay readable.
                t.committed = false;
                ++t.uncommits;
                return finish(call, 0);
              })
      .method(16,
              [](tSimCall& call) {
                timingOf(call).trigger1Enable = call.in.u8();
                return finish(call, 0);
              })
      .method(17,
              [](tSimCall& call) {
                ++timingOf(call).strobes;
                return finish(call, 0);
              })
      .method(18,
              [](tSimCall& call) {
                timingOf(call).updateInterval = call.in.u32();
                return finish(call, 0);
              })
      .method(19,
              [](tSimCall& call) {
                tSimOutputTimingObject& t = timingOf(call);
                ++t.positionQueries;
                // The reply is 4 + 4 + 1 = 9 bytes in this order. No handler here moves the
                // positions, so they are what the test last set.
                call.out.u32(t.updatePosition);
                call.out.u32(t.segmentPosition);
                call.out.u8(t.cycleEnded);
                return finish(call, 0);
              })
      .method(20,
              [](tSimCall& call) {
                timingOf(call).watchdogLines.push_back(call.in.u32());
                return finish(call, 0);
              })
      .method(21,
              [](tSimCall& call) {
                timingOf(call).correlatedLines.push_back(call.in.u32());
                return finish(call, 0);
              })
      .method(23,
              [](tSimCall& call) {
                tSimOutputTimingObject& t = timingOf(call);
                ++t.cycleQueries;
                call.out.u32(t.cycles);
                return finish(call, 0);
              })
      .method(24, [](tSimCall& call) {
        tSimOutputTimingObject& t = timingOf(call);
        // Method 19 answers 0 for the flag from here until it is set again.
        t.cycleEnded = 0;
        ++t.cycleAcknowledges;
        return finish(call, 0);
      });

  addClass(kSimPowerTaskStatusClass, "tEduLABPowerTaskStatus").method(9, [](tSimCall& call) {
    // Counted for the whole board, not per object, and no result bytes are written.
    ++call.board.output().powerTaskQueries;
    return finish(call, 0);
  });
}

void fireOutputTimingEvent(tSimBraidBoard& board, uint16_t objectId, uint16_t eventId, int32_t value) {
  board.fireEvent(kSimOutputTimingClass, objectId, eventId, value);
}

void fireOutputFIFOEvent(tSimBraidBoard& board, uint16_t objectId, uint16_t eventId, int32_t value) {
  board.fireEvent(kSimOutputFIFOClass, objectId, eventId, value);
}

void fireStudentFault(tSimBraidBoard& board, int32_t value, uint16_t eventId) {
  // The object is fixed at 0, since the fault belongs to the device and not to one of the two
  // outputs.
  board.fireEvent(kSimStudentEventClass, 0, eventId, value);
}

}  // namespace nSim
