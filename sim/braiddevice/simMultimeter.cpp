/*
 * Answers the multimeter's methods and logs what they carried. A read sends a copy of the reading,
 * so a reshaped reply leaves the original whole for the next one.
 */
#include "braiddevice/simMultimeter.h"

#include <algorithm>

namespace nSim {

tSimMultimeter::tSimMultimeter(tSimBraidBoard& board) {
  board.addClass(kClass, "tDMMControl")
      .method(kOpenMethod,
              [this](tSimCall&) {
                ++opens;
                return 0;
              })
      .method(kConfigureMethod,
              [this](tSimCall& call) {
                const uint8_t first = call.in.u8();
                const uint8_t second = call.in.u8();
                if (call.in.failed()) return kSimMalformedPayload;
                configurations.push_back({first, second});
                return 0;
              })
      .method(kReadMethod, [this](tSimCall& call) {
        tSimMultimeterRead r;
        r.a = call.in.u32();
        r.b = call.in.u32();
        if (call.in.failed()) return kSimMalformedPayload;
        std::vector<uint8_t> bytes = reading;
        // A shape is used up only by a well-formed read.
        if (!_shapes.empty()) {
          const int32_t by = _shapes.front();
          _shapes.pop_front();
          // Cutting stops at empty: of 11 bytes, 4 fewer leaves 7 and 20 fewer leaves none.
          if (by > 0) bytes.resize(bytes.size() - std::min<size_t>(bytes.size(), static_cast<size_t>(by)));
          // Widened before negating, as the lowest int32_t has no positive counterpart. With -3,
          // 11 bytes become 14.
          if (by < 0) bytes.resize(bytes.size() + static_cast<size_t>(-static_cast<int64_t>(by)), 0xEE);
        }
        r.sent = static_cast<uint32_t>(bytes.size());
        reads.push_back(r);
        call.out.byteBlock(bytes);
        return 0;
      });
}

}  // namespace nSim
