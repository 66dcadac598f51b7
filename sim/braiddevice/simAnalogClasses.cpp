// The analog objects of the simulated board over its tSimAnalogState.
#include "braiddevice/simAnalogClasses.h"

#include "braiddevice/simBraidBoard.h"

namespace nSim {

namespace {

// Bounds both the objects registered for the DAC class, 0 to 7, and the channel ids accepted in a
// sample set.
constexpr uint16_t kDACObjects = 8;

// The scripted status of the method, if any.
int32_t finish(tSimCall& call, int32_t status) {
  const tSimAnalogState& state = call.board.analog();
  auto scripted = state.methodStatus.find({call.classId, call.methodId});
  // Most handlers call this after they have changed the state, so a scripted failure is reported
  // although the call was recorded.
  return scripted != state.methodStatus.end() ? scripted->second : status;
}

// A request payload of `bytes` against the board's largest.
bool fits(tSimCall& call, size_t bytes) {
  const uint32_t limit = call.board.analog().maxPayload;
  // A limit of 0 means no limit, and a payload of exactly the limit still fits.
  return limit == 0 || bytes <= limit;
}
// The payload of one u16 array, and of a u32 array with a u16 array.
size_t u16ArrayBytes(size_t count) { return 2 + 2 * count; }
// Three samples take 4 + 12 bytes for the values and 2 + 6 for the ids, 24 in all.
size_t sampleSetBytes(size_t count) { return 4 + 4 * count + u16ArrayBytes(count); }

}  // namespace

void tSimBraidBoard::registerAnalogClasses() {
  // Method 8 starts an empty table and method 9 appends to it, so a table larger than one payload
  // can come in pieces. Methods 10 and 11 each record one byte.
  addClass(kSimAINonScanningFrontEndClass, "tAINonScanningFrontEnd")
      .method(8,
              [](tSimCall& call) {
                tSimNonScanningFrontEnd& f = call.board.analog().nonScanning;
                ++f.tableStarts;
                // The list of chunks is kept, so it still shows the pieces of earlier tables.
                f.table.clear();
                return finish(call, 0);
              })
      .method(9,
              [](tSimCall& call) {
                std::vector<uint16_t> chunk = call.in.u16Array();
                // The check comes before any change, so a chunk that is too large leaves the table
                // as it was, and the scripted status is not consulted.
                if (!fits(call, u16ArrayBytes(chunk.size()))) return kSimPayloadTooLarge;
                tSimNonScanningFrontEnd& f = call.board.analog().nonScanning;
                // The words have to be copied before the next line moves the chunk away.
                f.table.insert(f.table.end(), chunk.begin(), chunk.end());
                f.chunks.push_back(std::move(chunk));
                return finish(call, 0);
              })
      .method(10,
              [](tSimCall& call) {
                call.board.analog().nonScanning.selectors.push_back(call.in.u8());
                return finish(call, 0);
              })
      .method(11, [](tSimCall& call) {
        call.board.analog().nonScanning.modes.push_back(call.in.u8());
        return finish(call, 0);
      });

  // Method 11 starts a new list, method 9 adds an entry of nine bytes and method 10 adds a chunk
  // of words. Methods 12 and 13 work as a pair on the flush token.
  addClass(kSimAIScanningFrontEndClass, "tAIScanningFrontEnd")
      .method(8,
              [](tSimCall& call) {
                call.board.analog().scanning.extraFlags.push_back(call.in.u8());
                return finish(call, 0);
              })
      .method(9,
              [](tSimCall& call) {
                std::array<uint8_t, 9> entry{};
                for (uint8_t& b : entry) b = call.in.u8();
                call.board.analog().scanning.entries.push_back(entry);
                return finish(call, 0);
              })
      .method(10,
              [](tSimCall& call) {
                std::vector<uint16_t> chunk = call.in.u16Array();
                if (!fits(call, u16ArrayBytes(chunk.size()))) return kSimPayloadTooLarge;
                tSimScanningFrontEnd& f = call.board.analog().scanning;
                f.words.insert(f.words.end(), chunk.begin(), chunk.end());
                f.chunks.push_back(std::move(chunk));
                return finish(call, 0);
              })
      .method(11,
              [](tSimCall& call) {
                tSimScanningFrontEnd& f = call.board.analog().scanning;
                ++f.listStarts;
                f.words.clear();
                // Words and entries start over together, while the chunks and extra flags of
                // earlier lists stay.
                f.entries.clear();
                return finish(call, 0);
              })
      .method(12,
              [](tSimCall& call) {
                tSimScanningFrontEnd& f = call.board.analog().scanning;
                ++f.flushes;
                ++f.token;
                // A flush hands out a new token and makes it the present one, so method 13 answers
                // with the same value until presentTokenDiffers is set again.
                f.presentTokenDiffers = false;
                call.out.u32(f.token);
                return finish(call, 0);
              })
      .method(13, [](tSimCall& call) {
        tSimScanningFrontEnd& f = call.board.analog().scanning;
        ++f.presentQueries;
        // Flipping the low 16 bits ensures a value other than the token: token 5 is answered as
        // 0xFFFA.
        call.out.u32(f.presentTokenDiffers ? f.token ^ 0xFFFFu : f.token);
        return finish(call, 0);
      });

  std::set<uint16_t> channels;
  for (uint16_t c = 0; c < kDACObjects; ++c) channels.insert(c);
  addClass(kSimAO_DACClass, "tAO_DAC")
      .objects(channels)
      .method(8,
              [](tSimCall& call) {
                tSimDAC& dac = call.board.analog().dacs[call.objectId];
                for (uint8_t& b : dac.configuration) b = call.in.u8();
                ++dac.configurations;
                // The converter counts as enabled even when a scripted status makes the call fail.
                dac.enabled = true;
                return finish(call, 0);
              })
      .method(9,
              [](tSimCall& call) {
                std::vector<uint32_t> values = call.in.u32Array();
                std::vector<uint16_t> ids = call.in.u16Array();
                // Sample sets go to object 0 only, whichever channels they name, and each value
                // needs its id.
                if (call.objectId != 0 || values.size() != ids.size()) return kSimMalformedPayload;
                if (!fits(call, sampleSetBytes(values.size()))) return kSimPayloadTooLarge;
                tSimAnalogState& state = call.board.analog();
                // All ids are checked before any converter is touched, so one bad id rejects the
                // whole set and no part of it is applied.
                for (size_t i = 0; i < ids.size(); ++i) {
                  if (ids[i] >= kDACObjects) return kSimUnknownObject;
                }
                // Here the scripted status is asked for first, so a scripted failure leaves the
                // converters and the recorded sets unchanged.
                const int32_t status = finish(call, 0);
                if (status != 0) return status;
                for (size_t i = 0; i < ids.size(); ++i) {
                  tSimDAC& dac = state.dacs[ids[i]];
                  // A channel named twice keeps the later value but counts both: ids 2, 2 with
                  // values 5, 9 leave 9 and add two.
                  dac.lastValue = values[i];
                  ++dac.values;
                }
                // The vectors are moved only now because the loop above still reads them.
                state.sampleSets.emplace_back(std::move(values), std::move(ids));
                return 0;
              })
      .method(10,
              [](tSimCall& call) {
                tSimDAC& dac = call.board.analog().dacs[call.objectId];
                ++dac.disables;
                // The configuration and last value stay readable after a disable.
                dac.enabled = false;
                return finish(call, 0);
              })
      .method(11, [](tSimCall& call) {
        call.board.analog().dacs[call.objectId].flags.push_back(call.in.u8());
        return finish(call, 0);
      });
}

}  // namespace nSim
