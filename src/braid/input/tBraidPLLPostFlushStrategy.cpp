/*
 * Turns each post-flush with a non-zero flag into one remote clear call without payload. The
 * strategy borrows the transport but owns the reserver that create() attaches to the pool, and
 * that reserver supplies the transfer id for the call.
 */
#include "braid/input/tBraidPLLPostFlushStrategy.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

tModulePtr<tBraidPLLPostFlushStrategy> tBraidPLLPostFlushStrategy::create(iMessageDispatcher* transport,
                                                                          iBTIDPool* pool, tStatus2& status) {
  if (failed(status)) return {};
  iBTIDReserver* reserver = makeAttachedReserver(pool, kSource, status);
  if (reserver == nullptr) return {};
  tModulePtr<tBraidPLLPostFlushStrategy> strategy(new tBraidPLLPostFlushStrategy(transport, reserver));
  // The strategy owns the reserver only once it exists, so after a failed allocation the reserver
  // has to be destroyed here or it would leak.
  if (!strategy) {
    tBTIDReserverFactory::destroy(reserver);
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  }
  return strategy;
}

tBraidPLLPostFlushStrategy::~tBraidPLLPostFlushStrategy() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
  _transport = nullptr;
}

void tBraidPLLPostFlushStrategy::postFlush(uint32_t flag, tStatus2& status) {
  if (failed(status) || flag == 0) return;
  if (_reserver == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoReserver);
    return;
  }
  tBraidArguments<> none;
  reservedCall(_reserver, kAIFIFOObject, _transport, none.request(nBraidClass::kInputFIFO, kClearMethod),
               tReplyReader{}, status);
}

}  // namespace nVQTESSP100
