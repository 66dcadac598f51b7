/*
 * Sends a calibration value to the board as a Braid call with one argument. The constructor
 * obtains the reserver, write makes its calls through it, and the destructor destroys it.
 */
#include "braid/device/tBraidCalPWMPrimitive.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

tBraidCalPWMPrimitive::tBraidCalPWMPrimitive(iMessageDispatcher* transport, iBTIDPool* pool, tStatus2& status)
    : _transport(transport) {
  _reserver = makeAttachedReserver(pool, kSource, status);
}

tBraidCalPWMPrimitive::~tBraidCalPWMPrimitive() {
  // There may be no reserver, as the constructor can fail to make one.
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tBraidCalPWMPrimitive::write(uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<uint32_t> arguments(value);
  reservedCall(_reserver, kObjectId, _transport, arguments.request(nBraidClass::kCalPWM, kMethodWrite), tReplyReader{},
               status);
}

}  // namespace nVQTESSP100
