// The endpoint map's operations on a slot's control register that take the
// slot as an index: the reference-counting wrapper's bit 2.
#include <iterator>

#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "support/status.h"

namespace {

// Bit 2 of a slot control register.
constexpr uint32_t kBit2Field = 3;

}  // namespace

void tQtmEndpointRegMap::setBit2Field(uint32_t slot, uint32_t value, tStatus2* status) {
  if (failed(status)) return;
  if (slot >= std::size(regArray2080)) {
    setStatus(status, kErrIndexOutOfRange, layout().headerFile, __LINE__);
    return;
  }
  regArray2080[slot].setField(kBit2Field, value, status);
}

void tQtmEndpointRegMap::writeBit2Field(uint32_t slot, uint32_t value, tStatus2* status, bool force) {
  if (failed(status)) return;
  if (slot >= std::size(regArray2080)) {
    setStatus(status, kErrIndexOutOfRange, layout().headerFile, __LINE__);
    return;
  }
  regArray2080[slot].writeField(kBit2Field, value, status, force);
}
