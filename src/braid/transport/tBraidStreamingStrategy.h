// How the data mover of one endpoint reports its transfer counts to the
// device's signal-streaming object: two prepared one-way transfers (one per
// count kind) that are sent again for each count, and, in synchronous mode,
// the first count after a start as a call that waits for the device.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "dmacoordination/transferCountStrategy.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidStreamingStrategy final : public nVQYAWQT100::iAdditiveTransferCountStrategy, public tModuleObject {
 public:
  static constexpr const char* kSource = "tBraidStreamingStrategy";

  tBraidStreamingStrategy(nVQBXL100::iMessageDispatcher* dispatcher, uint8_t objectId)
      : _dispatcher(dispatcher), _objectId(objectId) {}
  // Ends the transfers that are still prepared.
  ~tBraidStreamingStrategy() override;
  tBraidStreamingStrategy(const tBraidStreamingStrategy&) = delete;
  tBraidStreamingStrategy& operator=(const tBraidStreamingStrategy&) = delete;

  // Prepares and enqueues both transfers (on open); after a failure none is
  // left.
  void setUp(tStatus2& status);
  // Waits for what is in flight and completes both transfers (on close);
  // always runs.
  void endTransfers(tStatus2& status);

  // The count of the first kind: in synchronous mode the first one after a
  // start is a call; otherwise a one-way re-send of its transfer, refused
  // (false, nothing sent) while the previous one is still in flight.
  bool reportCount(uint32_t count, tStatus2& status) override;
  // The count of the second kind: always the one-way re-send.
  bool reportSecondaryCount(uint32_t count, tStatus2& status) override;

  void setSynchronousMode(bool on) { _synchronous = on ? 1 : 0; }
  void setFirstReport(bool on) { _firstReport = on ? 1 : 0; }
  bool synchronousMode() const { return _synchronous != 0; }
  bool firstReport() const { return _firstReport != 0; }
  bool prepared() const { return _a.transfer || _b.transfer; }

 private:
  struct tPrepared {
    // The transfer goes before its context.
    tModulePtr<nVQBXL100::tRequestContext> context;
    tModulePtr<nVQBXL100::tRequestTransfer> transfer;
  };
  void prepare(tPrepared& prepared, uint8_t methodId, tStatus2& status);
  bool resend(tPrepared& prepared, uint32_t count, tStatus2& status);

  nVQBXL100::iMessageDispatcher* _dispatcher;
  tPrepared _a;
  tPrepared _b;
  uint8_t _objectId;
  uint32_t _synchronous = 0;
  uint32_t _firstReport = 0;
};

}  // namespace nVQTESSP100
