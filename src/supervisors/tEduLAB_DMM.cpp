/*
 * Drives the multimeter through remote calls made under a reserver that the object owns. The
 * constructor creates the reserver and opens the device object, setConfiguration stores two
 * values, commit sends them, and read fetches one block of bytes. The calls share the dispatcher
 * and reserver, so these must be set before anything else runs.
 */
#include "supervisors/tEduLAB_DMM.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/client/braidReply.h"
#include "support/byteVector.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSL100 {

namespace {

// The reply callback for read(): outputs is the tByteVector whose address read() puts into its
// tReplyReader.
void readReading(tRequestContext& context, void* outputs, tStatus2& status) {
  readReplyByteBlock(context, *static_cast<tByteVector*>(outputs), status);
}

}  // namespace

tEduLAB_DMM::tEduLAB_DMM(iMessageDispatcher* dispatcher, iBTIDPool* pool, tStatus2& status) {
  if (failed(status)) return;
  // Refused before the reserver is made, so _reserver is not assigned on this path and the
  // destructor's null test covers it.
  if (dispatcher == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  _dispatcher = dispatcher;
  _reserver = makeAttachedReserver(pool, kSource, status);
  if (failed(status)) return;
  tBraidArguments<> none;
  reservedCall(_reserver, kObjectId, _dispatcher, none.request(nBraidClass::kDMMControl, kMethodOpen), tReplyReader{},
               status);
}

tEduLAB_DMM::~tEduLAB_DMM() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tEduLAB_DMM::setConfiguration(const uint32_t (&values)[2], tStatus2& status) {
  if (failed(status)) return;
  // Only stored here; the device sees nothing until commit().
  _configuration[0] = values[0];
  _configuration[1] = values[1];
}

void tEduLAB_DMM::commit(tStatus2& status) {
  if (failed(status)) return;
  // Only the low byte of each value is sent: 0x1234 goes out as 0x34.
  tBraidArguments<uint8_t, uint8_t> arguments(static_cast<uint8_t>(_configuration[0] & 0xFF),
                                              static_cast<uint8_t>(_configuration[1] & 0xFF));
  reservedCall(_reserver, kObjectId, _dispatcher, arguments.request(nBraidClass::kDMMControl, kMethodConfigure),
               tReplyReader{}, status);
}

void tEduLAB_DMM::arm(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, __LINE__); }
void tEduLAB_DMM::start(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, __LINE__); }
void tEduLAB_DMM::stop(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, __LINE__); }
void tEduLAB_DMM::disarm(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, __LINE__); }
// Leaves status alone, unlike its neighbours, so an uncommit succeeds without a device call.
void tEduLAB_DMM::uncommit(tStatus2&) {}
void tEduLAB_DMM::unsupported(tStatus2& status) {
  setStatus(status, kErrDMMOperationUnsupported, kSource, __LINE__);
}

void tEduLAB_DMM::abort(tStatus2& status) {
  if (failed(status)) return;
  // The aborter does its work through its own lifetime, so it must stay a named local and not be
  // removed as unused.
  tAutoBTIDAborter aborting(_dispatcher, _reserver, status);
}

bool tEduLAB_DMM::read(uint32_t a, uint32_t b, uint8_t (&reading)[kReadingBytes], tStatus2& status) {
  if (failed(status)) return false;
  tByteVector bytes;
  tBraidArguments<uint32_t, uint32_t> arguments(a, b);
  reservedCall(_reserver, kObjectId, _dispatcher, arguments.request(nBraidClass::kDMMControl, kMethodRead),
               tReplyReader{&readReading, &bytes}, status, true);
  if (failed(status)) return false;
  // The chip's reading is 11 bytes: a shorter block leaves the caller's
  // buffer as it was, a longer one is cut.
  if (bytes.size() < kReadingBytes) {
    setStatus(status, kErrBraidBufferOverflow, kSource, __LINE__);
    return false;
  }
  // Copied only after the length check, so the index stays within bytes.
  for (uint32_t i = 0; i < kReadingBytes; ++i) reading[i] = bytes[i];
  return true;
}

}  // namespace nVQTESSL100
