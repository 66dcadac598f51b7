/*
 * Maps three output lines and one input onto single bits of two board-services registers, and
 * keeps no soft state of its own beyond the map pointer. Reads and writes translate between port
 * bit numbers and register bits, which do not match. Edits of 0x12 go through writeReg12Bits with
 * just the line's own bit, so its neighbours' bits are not part of the edit. The write paths end
 * with a read-back, and initialize sets the starting levels.
 */
#include "primitives/qtm3/dio/tQTM3PFIHelper.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3PFIHelper";

// The lines' bits in 0x12.
constexpr uint32_t kLine1Bit = 0x10;
constexpr uint32_t kLine2Bit = 0x08;

}  // namespace

bool tQTM3PFIHelper::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_services == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  return true;
}

void tQTM3PFIHelper::initialize(tStatus2& status) {
  if (!usable(status)) return;
  tStatus2* bus = &status;
  _services->reg10W.write(1, bus);
  _services->writeReg12Bits(kLine1Bit, 0, false, bus);
  _services->writeReg12Bits(kLine2Bit, 0, false, bus);
  _services->readBack(bus);
}

uint32_t tQTM3PFIHelper::readLines(uint32_t mask, uint32_t* value, tStatus2& status) {
  if (failed(status)) return 0;
  if (value == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  if (!usable(status)) return 0;
  tStatus2* bus = &status;
  uint32_t lines = 0;
  if ((mask & 0x10) != 0) lines |= (_services->reg10R.read(bus) & 1u) << 4;
  if ((mask & 0x06) != 0) {
    // One read serves both lines, so their levels belong to the same moment. With mask 0x06, a
    // register value of 0x10 gives 0x02, and 0x08 gives 0x04.
    const uint32_t shared = _services->reg12.read(bus);
    if ((mask & 0x04) != 0 && (shared & kLine2Bit) != 0) lines |= 0x04;
    if ((mask & 0x02) != 0 && (shared & kLine1Bit) != 0) lines |= 0x02;
  }
  // On a failed read the caller's value stays untouched, so check the result before using it.
  if (failed(status)) return 0;
  *value = lines;
  return 1;
}

uint32_t tQTM3PFIHelper::writeLines(uint32_t mask, uint32_t value, tStatus2& status) {
  if (!usable(status)) return 0;
  tStatus2* bus = &status;
  if ((mask & 0x01) != 0) _services->reg10W.write(value & 1u, bus);
  // The bit order is crossed: mask 0x06 with value 0x02 sets 0x10 and clears 0x08.
  if ((mask & 0x02) != 0) _services->writeReg12Bits(kLine1Bit, (value & 0x02) != 0 ? kLine1Bit : 0, false, bus);
  if ((mask & 0x04) != 0) _services->writeReg12Bits(kLine2Bit, (value & 0x04) != 0 ? kLine2Bit : 0, false, bus);
  _services->readBack(bus);
  return failed(status) ? 0 : 1;
}

void tQTM3PFIHelper::setLineKind(uint32_t, int32_t, tStatus2&) {}

void* tQTM3PFIHelper::dynamicCast(tClassToken) { return nullptr; }

const void* tQTM3PFIHelper::dynamicCast(tClassToken) const { return nullptr; }

uint32_t tQTM3PFIHelper::resetLines(const nVQHUQ100::tLineStateRecord*, uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, __LINE__);
  return 0;
}

void tQTM3PFIHelper::setCorrelatedFormat(uint32_t, uint32_t, int32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, __LINE__);
}

void tQTM3PFIHelper::resetCorrelatedOutput(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, __LINE__); }

void tQTM3PFIHelper::resyncOutputValue(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, __LINE__); }

}  // namespace nVQTESSP100
