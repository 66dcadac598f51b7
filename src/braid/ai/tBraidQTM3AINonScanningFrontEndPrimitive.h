// The AI front end of a USB board without a scan list on the device (every
// family but Onyx): the channel list becomes a channel table that the
// device's tAINonScanningFrontEnd (class 1303, object 0) takes in chunks as
// large as one request holds, then the table's selector and mode flag, each
// sent only when it changed. The commit then starts a settle timer with the
// largest settling time that what changed needs; the 4100 step waits it out.
//
// The range code last sent for each channel is kept, so a recommit with the
// same ranges needs no range settling. The Jasper boards' front end sends
// the table start once more at construction and before uncommit, and the
// mode 1 at every commit.
//
// Every request is one call under a transfer id of the front end's own
// reserver; no free id is the pool's code, and nothing is sent.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/ai/tBaseAIScanningFrontEndPrimitive.h"
#include "support/tPreciseTimer.h"
#include "support/tVector.h"

namespace nVQTESSP100 {

// The entries or words one request carries: what is left of the payload
// after the array's 2-byte length, two bytes each. A payload too small for
// one is refused (kErrNotAllowed) when the front end is built.
inline constexpr uint32_t kSmallestFrontEndPayload = 4;
constexpr uint32_t frontEndChunkCapacity(uint32_t maxPayload) { return (maxPayload - 2) / 2; }

class tBraidQTM3AINonScanningFrontEndPrimitive : public tBaseAIScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tBraidQTM3AINonScanningFrontEndPrimitive, tBaseAIScanningFrontEndPrimitive)

  static constexpr const char* kSource = "tBraidQTM3AINonScanningFrontEndPrimitive";
  static constexpr uint8_t kNoSelector = 0xFF;
  static constexpr uint8_t kRangeUnknown = 255;

  // The dispatcher, pool and product record are the device's, not owned.
  // Makes the reserver and the range cache (one entry per AI channel of the
  // front end), then sends the selector 0.
  tBraidQTM3AINonScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                           nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                                           uint32_t maxPayload, tStatus2& status);
  ~tBraidQTM3AINonScanningFrontEndPrimitive() override;

  void reservedControlStep1(tStatus2&) override {}
  // The table start, the table, the selector and the mode, then committed;
  // a failure uncommits (its own outcome dropped).
  void commit(tStatus2& status) override;
  void reservedControlStep2(tStatus2&) override {}
  // Waits out the settle time of the last commit, spinning.
  void onControl4100(tStatus2& status) override;
  void onControl4101(tStatus2&) override {}
  void reservedControlStep3(tStatus2&) override {}
  // The selector 0; the last selector forgotten; uncommitted.
  void uncommit(tStatus2& status) override;
  void reservedControlStep4(tStatus2&) override {}

  uint8_t lastSelector() const { return _lastSelector; }
  // The most one request carries.
  uint32_t maxPayload() const { return _maxPayload; }
  // The settle time the last commit asked for, in microseconds.
  uint64_t settleMicroseconds() const { return _settle; }
  bool settleStarted() const { return _settleStarted; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 protected:
  void programTable(tStatus2& status);
  void startTable(tStatus2& status);
  void sendSelector(uint8_t selector, tStatus2& status);

  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  uint32_t _maxPayload;
  const tProductCapsRecord* _product;
  uint8_t _lastSelector = kNoSelector;
  tVector<uint8_t> _ranges;
  uint32_t _modeKnown = 0;
  uint32_t _lastMode = 0;
  tPreciseTimer _settleTimer;
  bool _settleStarted = false;
  uint64_t _settle = 0;
};

class tBraidJasperAINonScanningFrontEndPrimitive final : public tBraidQTM3AINonScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tBraidJasperAINonScanningFrontEndPrimitive, tBraidQTM3AINonScanningFrontEndPrimitive)

  static constexpr const char* kSource = "tBraidJasperAINonScanningFrontEndPrimitive";

  // As the base, then the table start.
  tBraidJasperAINonScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                             nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                                             uint32_t maxPayload, tStatus2& status);
  // The table start first; the rest only when it went.
  void uncommit(tStatus2& status) override;
};

}  // namespace nVQTESSP100
