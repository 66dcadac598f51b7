/*
 * Answers each in-use query and reservation with the stored failure code, read anew per call, so
 * an exchanged code shows from the next call on.
 */
#include "drivers/tDriverLoadFailureResourcePool.h"

#include "support/status.h"

namespace nVQTESSL100 {
namespace {
constexpr const char* kSource = "tDriverLoadFailureResourcePool";
}  // namespace

bool tDriverLoadFailureResourcePool::isInUse(tStatus2& status) const {
  setStatus(status, code(), kSource, __LINE__);
  return true;
}

uint32_t tDriverLoadFailureResourcePool::reserve(iResourceIdentifier*, tStatus2& status) {
  setStatus(status, code(), kSource, __LINE__);
  return 0;
}

}  // namespace nVQTESSL100
