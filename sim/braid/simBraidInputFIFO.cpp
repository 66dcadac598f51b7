// tInputFIFO (class 1361) of a simulated USB board: the AI FIFO, object 2.
// Method 9 clears it (what the board's PLL post-flush asks for); it takes
// no arguments, so a payload is a malformed request.
#include "braid/simBraidBoard.h"

namespace nSim {

void tSimBraidBoard::registerInputFIFOClass() {
  addClass(1361, "tInputFIFO").objects({2}).method(9, [](tSimCall& call) {
    ++call.board.inputFIFO().clears;
    return 0;
  });
}

}  // namespace nSim
