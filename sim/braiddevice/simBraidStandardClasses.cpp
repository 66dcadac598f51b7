// The classes every simulated board starts with: Global_Class (class 0),
// tControl (class 766), tHardwareVerification (class 1286) and tTempSensor
// (class 1288), all on object 0, over
// the board's state. Further
// classes register the same way, one addClass with a handler per method.
#include "braiddevice/simBraidBoard.h"

namespace nSim {

void tSimBraidBoard::registerStandardClasses() {
  addClass(0, "Global_Class").method(0, [](tSimCall& call) {
    // The version record: two fields of the board's own, the current and
    // oldest compatible versions, and a block the host drops.
    const tSimGlobalClassState& g = call.board.global();
    call.out.u16(g.first);
    call.out.u16(g.second);
    call.out.u32(g.current);
    call.out.u32(g.oldestCompatible);
    call.out.byteBlock(g.trailer);
    return 0;
  });

  // The frame sizes are asked of object 1, everything else of object 0.
  addClass(766, "tControl")
      .objects({0, 1})
      .method(9,
              [](tSimCall& call) {
                // Begin the automatic firmware update.
                ++call.board.control().autoUpdatesBegun;
                return 0;
              })
      .method(13,
              [](tSimCall& call) {
                // The frame size of one endpoint, by its address.
                tSimControlState& c = call.board.control();
                const uint8_t address = call.in.u8();
                c.frameSizeQueries.push_back(address);
                auto found = c.endpointFrameSizes.find(address);
                if (found == c.endpointFrameSizes.end()) return kSimUnknownObject;
                call.out.u16(found->second);
                call.out.u8(c.endpointFrameTail);
                return 0;
              })
      .method(15,
              [](tSimCall& call) {
                tSimControlState& c = call.board.control();
                ++c.linkPreparations;
                return c.linkPreparationStatus;
              })
      .method(19, [](tSimCall& call) {
        // The DMA endpoint description: one u32 array and four u16 arrays.
        tSimControlState& c = call.board.control();
        c.lastDescriptionArgument = call.in.u32();
        call.out.u32Array(c.endpointWords);
        call.out.u16Array(c.endpointA);
        call.out.u16Array(c.endpointB);
        call.out.u16Array(c.endpointC);
        call.out.u16Array(c.endpointD);
        return 0;
      });

  addClass(1286, "tHardwareVerification").method(8, [](tSimCall& call) {
    tSimVerificationState& v = call.board.verification();
    ++v.requests;
    if (v.pending == 0) return 0;
    --v.pending;
    return kSimVerificationPending;
  });

  addClass(1288, "tTempSensor").method(8, [](tSimCall& call) {
    // One reading of the board temperature, raw.
    tSimTempSensorState& t = call.board.tempSensor();
    ++t.readings;
    call.out.u16(t.reading);
    return 0;
  });
}

}  // namespace nSim
