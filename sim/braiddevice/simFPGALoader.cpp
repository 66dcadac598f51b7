/*
 * Follows one bitstream download at a time. The start method opens it and clears what the last one
 * left, receive collects chunks while it is open, and the end method judges the result. The board
 * holds a pointer to this object for the bulk pipe, so the destructor detaches it.
 */
#include "braiddevice/simFPGALoader.h"

namespace nSim {

tSimFPGALoader::tSimFPGALoader(tSimBraidBoard& board) : _board(board) {
  board.attachBulkOut(static_cast<uint8_t>(kStreamSelector), this);
  board.addClass(kClass, "tBulkFPGABusLoader")
      .method(kStartMethod,
              [this](tSimCall& call) {
                const uint32_t length = call.in.u32();
                const uint8_t endpoint = call.in.u8();
                if (call.in.failed()) return kSimMalformedPayload;
                ++starts;
                declaredLength = length;
                selector = endpoint;
                downloading = true;
                loaded = false;
                received.clear();
                chunks.clear();
                return 0;
              })
      .method(kEndMethod, [this](tSimCall&) {
        ++ends;
        // Declared 100 with chunks of 64 and 36 loads; 99 bytes, or an end without a start, does
        // not.
        loaded = downloading && received.size() == declaredLength;
        downloading = false;
        return 0;
      });
}

tSimFPGALoader::~tSimFPGALoader() { _board.attachBulkOut(static_cast<uint8_t>(kStreamSelector), nullptr); }

int32_t tSimFPGALoader::receive(const uint8_t* bytes, size_t length) {
  if (!downloading) return kSimNoDownloadStarted;
  // The chunks taken so far number the arriving one. A refused chunk is not stored, so later ones
  // fail too.
  if (chunks.size() >= _failChunk) return _failCode;
  received.insert(received.end(), bytes, bytes + length);
  chunks.push_back(length);
  return 0;
}

void tSimFPGALoader::reset() {
  declaredLength = 0;
  selector = 0;
  downloading = false;
  loaded = false;
  received.clear();
  chunks.clear();
  _failChunk = UINT32_MAX;
  _failCode = 0;
}

}  // namespace nSim
