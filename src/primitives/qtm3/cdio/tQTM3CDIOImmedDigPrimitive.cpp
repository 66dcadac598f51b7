/*
 * Serves port 0 while its static writes have to travel through the correlated output path. Reads
 * and line kinds are forwarded as they are; a write hands port 0 a callback, which port 0 uses to
 * send the word it has composed. Nothing works until setPort0 has been called.
 */
#include "primitives/qtm3/cdio/tQTM3CDIOImmedDigPrimitive.h"

#include <cstring>

#include "support/status.h"

namespace nVQTESSP100 {

tQTM3CDIOImmedDigPrimitive::tQTM3CDIOImmedDigPrimitive(tQTM3CDOTimingControllerPrimitive* controller,
                                                       tStatus2& status) {
  if (failed(status)) return;
  if (controller == nullptr || controller->cdoFIFO() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _controller = controller;
}

bool tQTM3CDIOImmedDigPrimitive::usable(tStatus2& status) const {
  // An error already pending is kept rather than replaced by kErrMissingObject.
  if (failed(status)) return false;
  if (_port0 != nullptr && _controller != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

uint32_t tQTM3CDIOImmedDigPrimitive::readLines(uint32_t mask, uint32_t* value, tStatus2& status) {
  if (!usable(status)) return 0;
  return _port0->readLines(mask, value, status);
}

uint32_t tQTM3CDIOImmedDigPrimitive::writeLines(uint32_t mask, uint32_t value, tStatus2& status) {
  if (!usable(status)) return 0;
  tQTM3CDOTimingControllerPrimitive& controller = *_controller;
  return _port0->writeLinesThroughCDO(mask, value, status, [&controller](uint32_t word, tStatus2& s) -> uint32_t {
    uint8_t bytes[sizeof word];
    static_assert(sizeof bytes == 4);
    std::memcpy(bytes, &word, sizeof word);
    // The sample has to be in the FIFO before the strobe that sends it out. The strobe is called
    // whatever the FIFO write returned, and the byte count reported is the FIFO's alone.
    const uint32_t written = controller.cdoFIFO()->writeSamples(bytes, sizeof bytes, s);
    controller.strobeCommandBit16WhenIdle(s);
    return written;
  });
}

void tQTM3CDIOImmedDigPrimitive::setLineKind(uint32_t mask, int32_t kind, tStatus2& status) {
  if (!usable(status)) return;
  _port0->setLineKind(mask, kind, status);
}

void tQTM3CDIOImmedDigPrimitive::attachPrimitive(nVQHUQ100::iImmedDigPrim*, tStatus2&) {}

}  // namespace nVQTESSP100
