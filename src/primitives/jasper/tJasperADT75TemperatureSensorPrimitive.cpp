/*
 * Takes one raw 12-bit temperature reading by starting a conversion, polling until it is done and
 * joining two registers. A simulated board answers 0 without any register access.
 */
#include "primitives/jasper/tJasperADT75TemperatureSensorPrimitive.h"

#include "primitives/device/conversionWait.h"

namespace nVQTESSP100 {

bool tJasperADT75TemperatureSensorPrimitive::simulatedBoard() const {
  // A missing holder counts as real hardware; read has already refused a missing map.
  iRegisterBusHolder* holder = _jasper != nullptr ? _jasper->busHolder() : nullptr;
  return holder != nullptr && holder->holderIsSimulated();
}

uint32_t tJasperADT75TemperatureSensorPrimitive::read(uint32_t* values, uint32_t count, tStatus2& status) {
  if (failed(status)) return 0;
  // Exactly one reading: a count of 0 is refused as any other.
  if (values == nullptr || count != 1) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return 0;
  }
  if (_jasper == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  if (simulatedBoard()) {
    values[0] = 0;
    return 1;
  }
  _jasper->reg17.write(1, &status);
  if (!nConversionWait::waitForConversion(kConversionLimitMilliseconds, status, kSource, __LINE__,
                                          [&] { return _jasper->reg17.readBit1(&status) != 0; })) {
    return 0;
  }
  // The upper four bits are dropped: 0xF3 here and 0x40 in the low register give 0x340, or 832.
  const uint32_t high = _jasper->reg18.read(&status) & 0x0Fu;
  const uint32_t low = _jasper->reg19.read(&status);
  // One check covers both reads, so values stays untouched on failure.
  if (failed(status)) return 0;
  values[0] = high << 8 | low;
  return 1;
}

}  // namespace nVQTESSP100
