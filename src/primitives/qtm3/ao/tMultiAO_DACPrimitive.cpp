#include "primitives/qtm3/ao/tMultiAO_DACPrimitive.h"

#include <cstring>

#include "hob/memory.h"
#include "primitives/eeprom/tEEPROM.h"
#include "support/status.h"

namespace nVQTESSP100 {

tMultiAO_DACPrimitive::~tMultiAO_DACPrimitive() { deleteChannels(); }

nVQQTM3R100::iHardwareEventNotifier* tMultiAO_DACPrimitive::getHardwareEventNotifier() const {
  iOutputTimingController* timing = getTimingController();
  return timing == nullptr ? nullptr : timing->getEventNotifier();
}

void tMultiAO_DACPrimitive::allocateChannels(uint32_t count, tStatus2& status) {
  if (failed(status)) return;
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

int16_t tMultiAO_DACPrimitive::readInitialCode(tEEPROM& eeprom, uint32_t channel, tStatus2& status) {
  uint8_t element[4] = {};
  eeprom.readFieldCached(kInitialCodeField, kInitialCodeKind, channel, nullptr, 0, element, sizeof(element), status);
  if (failed(status)) return 0;
  uint32_t word = 0;
  std::memcpy(&word, element, sizeof(word));
  return static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFF));
}

void tMultiAO_DACPrimitive::deleteChannels() {
  for (uint32_t i = 0; i < _count; ++i) {
    delete _items[i];
    _items[i] = nullptr;
  }
  _memDelete(_items);
  _items = nullptr;
  _count = 0;
}

void tMultiAO_DACPrimitive::setChannel(iAO_DACPrimitive* primitive, uint32_t index, tStatus2& status) {
  if (failed(status)) return;
  if (index >= _count) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (_items[index] != primitive) delete _items[index];
  _items[index] = primitive;
}

iAO_DACPrimitive* tMultiAO_DACPrimitive::getChannel(uint32_t index, tStatus2& status) const {
  if (failed(status)) return nullptr;
  if (index >= _count) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  return _items[index];
}

}  // namespace nVQTESSP100
