/*
 * Reads AI samples straight from the board's data window and drives its interrupt pulses, with no
 * state of its own beyond three borrowed pointers. Each access first checks the status and then
 * the one pointer it needs, so a FIFO built without, say, the circuit can still read samples.
 */
#include "primitives/beryl/tBerylAI_FIFOPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

// The first error stays in the status. The returned 0 lets the inline status readers hand the
// result straight back.
uint32_t tBerylAI_FIFOPrimitive::unsupported(uint32_t line, tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, line);
  return 0;
}

bool tBerylAI_FIFOPrimitive::hasBoard(tStatus2& status) const {
  if (failed(status)) return false;
  if (_board != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

uint32_t tBerylAI_FIFOPrimitive::isEmpty(tStatus2& status) {
  if (failed(status)) return 1;
  if (_circuit == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 1;
  }
  const uint32_t empty = _circuit->reg800.readBit18(&status);
  // A failed read counts as empty, so a caller that loops until the FIFO is empty stops instead of
  // reading samples that are not there.
  return failed(status) ? 1 : empty;
}

uint16_t tBerylAI_FIFOPrimitive::readSample16(tStatus2& status) {
  if (failed(status)) return 0;
  if (_dataWindow == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  // Offset 0 is used for every sample: the window delivers the next one at the same place.
  return _dataWindow->read16(0, &status);
}

uint32_t tBerylAI_FIFOPrimitive::readSample32(tStatus2& status) {
  if (failed(status)) return 0;
  if (_dataWindow == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  return _dataWindow->read32(0, &status);
}

// The bits are pulses: the map clears them in its soft copy after each
// write, so every writeBit below reaches the board.
void tBerylAI_FIFOPrimitive::enableInterrupt(tStatus2& status) {
  if (!hasBoard(status)) return;
  _board->reg14.writeBit9(1, &status);
  _board->reg18.writeBit0(1, &status);
}

void tBerylAI_FIFOPrimitive::disableInterrupt(tStatus2& status) {
  if (!hasBoard(status)) return;
  _board->reg14.writeBit8(1, &status);
  _board->reg14.writeBit10(1, &status);
}

}  // namespace nVQTESSP100
