/*
 * Turns a PWM value into a remote call on the calibration PWM object, under an ID reserver drawn
 * from the given pool. Construction makes and attaches the reserver, each write packs one value
 * and sends it through that reserver, and destruction gives the reserver back to its factory.
 */
#include "primitives/quartz/tBraidCalPWMPrimitive.h"

#include "braid/braidCall.h"
#include "braid/braidClasses.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

// The caller owns the result and must return it to the factory. Null comes back together with an
// error in status.
iBTIDReserver* makeAttachedReserver(iBTIDPool* pool, tStatus2& status, const char* source) {
  if (failed(status)) return nullptr;
  if (pool == nullptr) {
    setStatus(status, kErrMissingObject, source, __LINE__);
    return nullptr;
  }
  iBTIDReserver* reserver = tBTIDReserverFactory::create(status);
  if (reserver == nullptr) {
    // An error the factory already reported is kept; out of memory is set when it gave null
    // without one.
    if (!failed(status)) setStatus(status, kErrOutOfMemory, source, __LINE__);
    return nullptr;
  }
  reserver->attach(pool, status);
  if (failed(status)) {
    // The caller will see null, so a reserver that failed to attach has to be destroyed here or it
    // would leak.
    tBTIDReserverFactory::destroy(reserver);
    return nullptr;
  }
  return reserver;
}

tBraidCalPWMPrimitive::tBraidCalPWMPrimitive(iMessageDispatcher* transport, iBTIDPool* pool, tStatus2& status)
    : _transport(transport) {
  _reserver = makeAttachedReserver(pool, status, kSource);
}

tBraidCalPWMPrimitive::~tBraidCalPWMPrimitive() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tBraidCalPWMPrimitive::write(uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<uint32_t> arguments(value);
  reservedCall(_reserver, kObjectId, _transport, arguments.spec(nBraidClass::kCalPWM, kMethodWrite), tReplySpec{},
               status);
}

}  // namespace nVQTESSP100
