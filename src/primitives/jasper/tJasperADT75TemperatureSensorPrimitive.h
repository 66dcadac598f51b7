// The ADT75 sensor behind a Jasper board's logic: the same handshake as the
// Quartz board's (1 into board register 0x17 starts a conversion, bit 1 of
// 0x17 reports it done, within 10 ms), with a 12-bit reading: bits 0..3 of
// register 0x18 above register 0x19.
//
// Whether the board is simulated is the map's window's word: a simulated
// board reads 0 and touches nothing, as the Quartz sensor does, where
// polling a window that reads 0xCC would only time out.
#pragma once

#include <cstdint>

#include "primitives/device/iTemperatureSensorPrimitive.h"
#include "regmaps/boardmaps/tJasper.h"

namespace nVQTESSP100 {

class tJasperADT75TemperatureSensorPrimitive final : public iTemperatureSensorPrimitive {
 public:
  VQ_OBJECT_CASTS(tJasperADT75TemperatureSensorPrimitive, iTemperatureSensorPrimitive)

  static constexpr const char* kSource = "tJasperADT75TemperatureSensorPrimitive";
  static constexpr uint32_t kConversionLimitMilliseconds = 10;

  // The map is the board bus's, not owned.
  explicit tJasperADT75TemperatureSensorPrimitive(tJasper* jasper) : _jasper(jasper) {}

  // A count other than 1: kErrNotAllowed. No map: kErrMissingObject; a
  // conversion not done within the limit: kErrHardwareTimeout.
  uint32_t read(uint32_t* values, uint32_t count, tStatus2& status) override;

 private:
  bool simulatedBoard() const;

  tJasper* _jasper;
};

}  // namespace nVQTESSP100
