/*
 * Reports counts by writing the number into a message built beforehand and sending it again, so a
 * count needs no new transfer. setUp prepares one transfer for each count kind, resend reuses it
 * when it is idle, and endTransfers takes both down. _synchronous and _firstReport together divert
 * a single count to a waiting call. A false result with a good status means only that the previous
 * count is still in flight; the caller must carry the number over.
 */
#include "braid/transport/tBraidStreamingStrategy.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {
// Where the count lies in a request: behind the eight header bytes.
constexpr size_t kCountOffset = 8;
constexpr size_t kReplyFlagOffset = 2;
}  // namespace

tBraidStreamingStrategy::~tBraidStreamingStrategy() {
  tStatus2 dropped;  // a destructor has no one to tell
  endTransfers(dropped);
}

void tBraidStreamingStrategy::prepare(tPrepared& prepared, uint8_t methodId, tStatus2& status) {
  if (failed(status)) return;
  if (_dispatcher == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  // The transfer is built on the context, so the context has to exist first.
  prepared.context.reset(moduleNew<tRequestContext>(kSignalStreamingBTID, status, kWaitForever));
  if (!prepared.context) return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));
  prepared.transfer.reset(moduleNew<tRequestTransfer>(*prepared.context, status));
  if (!prepared.transfer) return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));
  // The count of 0 only gives the message its full layout; resend overwrites those bytes before
  // each send.
  SignalStreaming::buildOneWayCount(*prepared.transfer, methodId, _objectId, 0, status);
  _dispatcher->enqueue(*prepared.transfer, status);
}

void tBraidStreamingStrategy::setUp(tStatus2& status) {
  if (failed(status)) return;
  // An endpoint opened again starts from fresh transfers.
  endTransfers(status);
  prepare(_a, nBraidMethod::kSignalStreamingCount, status);
  prepare(_b, nBraidMethod::kSignalStreamingCountOneWay, status);
  if (failed(status)) endTransfers(status);
}

void tBraidStreamingStrategy::endTransfers(tStatus2& status) {
  // The transfers are ended in the reverse of the order they were prepared in. The work is split
  // into three passes so that both requests have been waited for before either is completed, and
  // both completed before any memory is freed.
  tPrepared* const order[] = {&_b, &_a};
  for (tPrepared* p : order) {
    if (!p->transfer) continue;
    // A status for each transfer keeps a failure on one from stopping the wait for the other.
    tScratchStatus step(status);
    iPendingRequest* pending = p->context->getPendingRequest();
    if (pending == nullptr)
      setStatus(step.status(), kErrOutOfMemory, kSource, __LINE__);
    else
      pending->wait(kWaitForever, step.status());
  }
  for (tPrepared* p : order) {
    if (!p->transfer) continue;
    tScratchStatus step(status);
    if (_dispatcher != nullptr) _dispatcher->complete(*p->transfer, step.status());
  }
  for (tPrepared* p : order) {
    p->transfer.reset();
    p->context.reset();
  }
}

bool tBraidStreamingStrategy::resend(tPrepared& prepared, uint32_t count, tStatus2& status) {
  if (!prepared.transfer || _dispatcher == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  iPendingRequest* pending = prepared.context->getPendingRequest();
  if (pending == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return false;
  }
  // Brings the request up to date first, because the busy check below decides whether its buffer
  // may be written.
  pending->updateProgress(status);
  if (failed(status)) return false;
  // The previous count is still on its way; the mover adds this one to the
  // next.
  if (pending->isBusy() != 0) return false;
  pending->rearm(status);
  if (failed(status)) return false;
  tMessage view = prepared.transfer->freshMessageView();
  // The count takes four bytes behind the header, so the message must be at least 8 + 4 = 12 bytes
  // long for the writes below to stay inside it.
  if (!view.hasBuffer() || view.isSealed() || view.messageLength() < kCountOffset + 4) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return false;
  }
  uint8_t* bytes = view.start();
  bytes[kReplyFlagOffset] = 0;
  // The highest byte goes first: a count of 0x00010203 puts 00, 01, 02, 03 into bytes 8 to 11.
  for (size_t i = 0; i < 4; ++i) bytes[kCountOffset + i] = static_cast<uint8_t>(count >> (24 - 8 * i));
  _dispatcher->send(*prepared.transfer, status);
  return !failed(status);
}

bool tBraidStreamingStrategy::reportCount(uint32_t count, tStatus2& status) {
  if (failed(status)) return false;
  // With both flags set, counts of 100 and then 50 go out as a waiting call for 100 and a one-way
  // send for 50.
  if (_synchronous != 0 && _firstReport != 0) {
    if (_dispatcher == nullptr) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
      return false;
    }
    SignalStreaming::reportCount(tRemoteObjectProxy{kSignalStreamingBTID, _objectId, _dispatcher}, count, status);
    // Cleared even when the call failed, so the next count takes the one-way path until activate
    // arms the flag again.
    _firstReport = 0;
    return !failed(status);
  }
  return resend(_a, count, status);
}

bool tBraidStreamingStrategy::reportSecondaryCount(uint32_t count, tStatus2& status) {
  if (failed(status)) return false;
  return resend(_b, count, status);
}

}  // namespace nVQTESSP100
