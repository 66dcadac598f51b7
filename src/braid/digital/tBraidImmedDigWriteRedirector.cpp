/*
 * Passes reads and line kinds straight to the attached port, but turns a static write into a
 * full-port sample sent through the FIFO. The target is null until attachPrimitive is called, and
 * usable() refuses every other operation before that. Only writes take the lock; reads and kind
 * changes run beside them.
 */
#include "braid/digital/tBraidImmedDigWriteRedirector.h"

#include "qtm3/engine/mapLock.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr uint32_t kWholePort = 0xFFFFFFFFu;
constexpr uint32_t kWordBytes = 4;

}  // namespace

tBraidImmedDigWriteRedirector::tBraidImmedDigWriteRedirector(tBraidQTM3CDOTimingControllerPrimitive* controller,
                                                             tStatus2& status)
    : _controller(controller) {
  if (failed(status)) return;
  tSyncParameters lock;  // kind 1, variant 0: a lock without time limit
  int32_t code = 0;
  _lock = syncOpen(lock, &code);
  // The null handle alone decides failure; the code syncOpen fills in is not looked at.
  if (_lock == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

tBraidImmedDigWriteRedirector::~tBraidImmedDigWriteRedirector() {
  if (_lock != nullptr) syncClose(_lock);
  _lock = nullptr;
}

bool tBraidImmedDigWriteRedirector::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_target == nullptr || _controller == nullptr || _lock == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  return true;
}

uint32_t tBraidImmedDigWriteRedirector::readLines(uint32_t mask, uint32_t* value, tStatus2& status) {
  if (!usable(status)) return 0;
  return _target->readLines(mask, value, status);
}

void tBraidImmedDigWriteRedirector::setLineKind(uint32_t mask, int32_t kind, tStatus2& status) {
  if (!usable(status)) return;
  _target->setLineKind(mask, kind, status);
}

void tBraidImmedDigWriteRedirector::attachPrimitive(nVQHUQ100::iImmedDigPrim* primitive, tStatus2& status) {
  if (failed(status)) return;
  // Only the pointer is kept, so the primitive must outlive its use here.
  _target = primitive;
}

uint32_t tBraidImmedDigWriteRedirector::writeLines(uint32_t mask, uint32_t value, tStatus2& status) {
  if (!usable(status)) return 0;
  iOutputFIFOPrimitive* fifo = _controller->getFIFO();
  if (fifo == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  // Held until the function returns, early exits included, so that reading, queuing and strobing
  // form one unit.
  tSyncScope writing(_lock);
  fifo->startIfNotStarted(status);
  uint32_t present = 0;
  // A read that answers 0 ends the write even when the status is still good, so a caller must
  // check the result as well.
  if (_target->readLines(kWholePort, &present, status) == 0 || failed(status)) return 0;
  // With present 0xF0, mask 0x3C and value 0x18, the kept bits are 0xC0 and the word is 0xD8.
  const uint32_t word = (present & ~mask) | (value & mask);
  // The FIFO takes the word's bytes lowest first and sends them highest
  // first, as the device reads a sample word.
  const uint8_t bytes[kWordBytes] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                     static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  const uint32_t written = fifo->writeSamples(bytes, kWordBytes, status);
  _controller->strobeCommandBit16WhenIdle(status);
  // A failed strobe also gives 0, although the bytes may already be in the FIFO.
  return failed(status) ? 0 : written;
}

}  // namespace nVQTESSP100
