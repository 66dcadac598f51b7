/*
 * Keeps a front end's channel list, its descriptor pointer and a state that tells whether it can
 * be used. Each successful change of the list or the descriptor ends in setState1, while a refused
 * one returns earlier and leaves the state alone. The methods that change something first check
 * the caller's status and the list's failure byte. The control and reserved operations here only
 * report that they are unsupported.
 */
#include "primitives/ai/tBaseAIScanningFrontEndPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

tBaseAIScanningFrontEndPrimitive::tBaseAIScanningFrontEndPrimitive(const tAIFrontEndCaps* descriptor,
                                                                   tStatus2& status)
    : _descriptor(descriptor) {
  // State 5 is set before the checks, so a constructor that returns early leaves the object
  // without state 1.
  _state.setState5();
  if (failed(status) || listFailed(status)) return;
  _state.setState1();
}

// There is no status to report into, so a failed list shows only in the state.
tBaseAIScanningFrontEndPrimitive::tBaseAIScanningFrontEndPrimitive(const tAIFrontEndCaps* descriptor)
    : _descriptor(descriptor) {
  tStatus2 dropped;
  _state.setState5();
  if (listFailed(dropped)) return;
  _state.setState1();
}

bool tBaseAIScanningFrontEndPrimitive::listFailed(tStatus2& status) const {
  if (!_channelList.failed()) return false;
  setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
  return true;
}

void tBaseAIScanningFrontEndPrimitive::setChannelList(const tAIChannelList& list, tStatus2& status) {
  if (failed(status) || listFailed(status)) return;
  if (list.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  // Built aside and exchanged, so that a copy that runs out of memory
  // leaves the list the front end had.
  tAIChannelList copy;
  if (!copy.assign(list)) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  // The former list moves into the local copy and is freed with it on return.
  _channelList.swap(copy);
  if (listFailed(status)) return;
  _state.setState1();
}

void tBaseAIScanningFrontEndPrimitive::onControl2(tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineControl2);
}

void tBaseAIScanningFrontEndPrimitive::onControl3(tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineControl3);
}

// A null descriptor is accepted and still sets state 1, but isReady then answers false.
void tBaseAIScanningFrontEndPrimitive::attachDevice(const tAIFrontEndCaps* descriptor, tStatus2& status) {
  if (failed(status) || listFailed(status)) return;
  _descriptor = descriptor;
  _state.setState1();
}

void tBaseAIScanningFrontEndPrimitive::reservedOperation(tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, kLineReservedOperation);
}

// Needs both a state from 1 to 4 and a descriptor; the state is fetched once, so both bounds test
// the same value.
bool tBaseAIScanningFrontEndPrimitive::isReady() {
  uint32_t state = _state.getState();
  return state >= 1 && state <= 4 && _descriptor != nullptr;
}

// The index is checked before the range pointer, so a call with both wrong gets kErrNotAllowed. An
// empty list refuses every index; with three channels, index 3 is the first one refused.
void tBaseAIScanningFrontEndPrimitive::setChannelRange(uint32_t index, const tPhysicalValueRange* range,
                                                       tStatus2& status) {
  if (failed(status) || listFailed(status)) return;
  if (index >= _channelList.size()) {
    setStatus(status, kErrNotAllowed, kSource, kLineRangeIndex);
    return;
  }
  if (range == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineRangeMissing);
    return;
  }
  _channelList[index].range = *range;
  _state.setState1();
}

// Both inputs are stored only after all checks pass, so a refused call changes neither. A first
// input of 257 is kept as 257, while 0xFFFFFFFF is stored as -1.
void tBaseAIScanningFrontEndPrimitive::setChannelInputs(uint32_t index, uint32_t firstInput, uint32_t secondInput,
                                                        tStatus2& status) {
  if (failed(status) || listFailed(status)) return;
  if (index >= _channelList.size()) {
    setStatus(status, kErrNotAllowed, kSource, kLineInputsIndex);
    return;
  }
  // The selectors are signed in the record; a value beyond 31 bits becomes
  // a negative selector, which the translation refuses.
  _channelList[index].firstInput = static_cast<int32_t>(firstInput);
  _channelList[index].secondInput = static_cast<int32_t>(secondInput);
  _state.setState1();
}

}  // namespace nVQTESSP100
