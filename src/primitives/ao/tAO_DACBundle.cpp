/*
 * Keeps the owned channel pointers in a raw array beside its count. A family allocates the array,
 * fills it slot by slot and hands entries out by index. A slot stays null until it is filled, so a
 * lookup can succeed and still give null.
 */
#include "primitives/ao/tAO_DACBundle.h"

#include "hob/memory.h"

namespace nVQTESSP100 {

tAO_DACBundle::~tAO_DACBundle() { deleteChannels(); }

nVQQTM3R100::iHardwareEventNotifier* tAO_DACBundle::getHardwareEventNotifier() const {
  iOutputTimingController* timing = getTimingController();
  return timing == nullptr ? nullptr : timing->getEventNotifier();
}

void tAO_DACBundle::allocateChannels(uint32_t count, tStatus2& status) {
  if (failed(status)) return;
  // The old channels go first, so a count of 0 or a failed allocation leaves an empty bundle.
  deleteChannels();
  if (count == 0) return;
  void* block = _memNewUsingCRT(sizeof(iAO_DACPrimitive*) * size_t{count}, kMemNonPaged);
  if (block == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  _items = static_cast<iAO_DACPrimitive**>(block);
  for (uint32_t i = 0; i < count; ++i) _items[i] = nullptr;
  _count = count;
}

void tAO_DACBundle::deleteChannels() {
  for (uint32_t i = 0; i < _count; ++i) {
    delete _items[i];
    _items[i] = nullptr;
  }
  _memDelete(_items);
  _items = nullptr;
  _count = 0;
}

void tAO_DACBundle::setChannel(iAO_DACPrimitive* primitive, uint32_t index, tStatus2& status) {
  if (failed(status)) return;
  if (index >= _count) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  // Setting the same primitive again must not delete it, or the slot would keep a dangling
  // pointer.
  if (_items[index] != primitive) delete _items[index];
  _items[index] = primitive;
}

iAO_DACPrimitive* tAO_DACBundle::getChannel(uint32_t index, tStatus2& status) const {
  if (failed(status)) return nullptr;
  if (index >= _count) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  return _items[index];
}

}  // namespace nVQTESSP100
