// The AI front end of a USB Onyx board: the QTM3 layer turns the channel
// list into scan-list entries and configuration words as on a bridge board,
// and this front end hands them to the device's tAIScanningFrontEnd (class
// 1298, object 0). Entries go one request each; configuration words are
// kept and flushed in chunks as large as one request holds, after which the
// device answers a token for the configuration it now holds.
//
// The 4101 step asks the device's present token: a device that lost its
// configuration answers another one, and the 4100 step then sends the kept
// words again before it waits out the post-program delay.
//
// Every request is one call under a transfer id of the front end's own
// reserver; no free id is the pool's code, and nothing is sent.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "primitives/qtm3/ai/tBaseQTM3AIScanningFrontEndPrimitive.h"
#include "support/tVector.h"

namespace nVQTESSP100 {

class tBraidQTM3AIScanningFrontEndPrimitive final : public tBaseQTM3AIScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tBraidQTM3AIScanningFrontEndPrimitive, tBaseQTM3AIScanningFrontEndPrimitive)

  static constexpr const char* kSource = "tBraidQTM3AIScanningFrontEndPrimitive";
  static constexpr uint32_t kNoExtraFlag = 0xFFFFFFFFu;
  static constexpr uint32_t kNoToken = 0xFFFFFFFFu;

  // The descriptor is the product's front-end capabilities; the dispatcher
  // and pool are the device's; none is owned. A payload too small for one
  // word is refused (kErrNotAllowed).
  tBraidQTM3AIScanningFrontEndPrimitive(const tAIFrontEndCaps* descriptor, nVQBXL100::iMessageDispatcher* transport,
                                        nVQBXL100::iBTIDPool* pool, uint32_t maxPayload, tStatus2& status);
  ~tBraidQTM3AIScanningFrontEndPrimitive() override;

  void reservedControlStep1(tStatus2&) override {}
  // The extra flag when it changed, the scan-list start, the list, the
  // flush; then programmed and committed. A failure uncommits.
  void commit(tStatus2& status) override;
  void reservedControlStep2(tStatus2&) override {}
  // Sends the kept words again when the device lost them, then waits out the
  // post-program delay, spinning.
  void onControl4100(tStatus2& status) override;
  // Whether the device still holds the kept configuration (method 13).
  void onControl4101(tStatus2& status) override;
  void reservedControlStep3(tStatus2&) override {}
  // The kept words go; uncommitted.
  void uncommit(tStatus2& status) override;
  void reservedControlStep4(tStatus2&) override {}

  // The QTM3 layer's hardware slots.
  void beginProgramming(tStatus2& status) override;
  void writeSingleEntry(const tAISingleEntry& entry, tStatus2& status) override;
  // Appends the packed word to the kept words (a failed append is reported
  // by the flush).
  void writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                            tStatus2& status) override;
  void endProgramming(tStatus2&) override {}
  // The kept words in chunks, then the token asked and the post-program
  // delay restarted.
  void flush(tStatus2& status);

  // The word of the seven fields, each masked to its width.
  static uint16_t packWord(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g);

  const tVector<uint16_t>& keptWords() const { return _words; }
  uint32_t keptToken() const { return _token; }
  bool programmed() const { return _programmed != 0; }
  uint32_t lastExtraFlag() const { return _lastExtraFlag; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 private:
  void restartDelay(tStatus2& status);

  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  uint32_t _lastExtraFlag = kNoExtraFlag;
  uint32_t _maxPayload;
  tVector<uint16_t> _words;
  uint32_t _token = kNoToken;
  uint32_t _programmed = 0;
  bool _delayStarted = false;
};

}  // namespace nVQTESSP100
