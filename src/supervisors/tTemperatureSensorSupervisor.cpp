#include "supervisors/tTemperatureSensorSupervisor.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tTemperatureSensorSupervisor";
}  // namespace

void tTemperatureSensorSupervisor::serve(nVQTESSP100::iTemperatureSensorPrimitive& sensor,
                                         iControlParameterBlock& in, iControlParameterBlock* out, tStatus2& status) {
  tParameterBlockReads reads(in);
  const uint32_t wanted = reads.u32();
  reads.check(status);
  if (failed(status)) return;
  if (wanted > kMaxReadings) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  uint32_t readings[kMaxReadings] = {};
  uint32_t taken = sensor.read(readings, wanted, status);
  if (taken > wanted) taken = wanted;
  // The answer goes out even after a failed read: the count the sensor
  // gave (0 then) and nothing more.
  int32_t scratch = 0;
  out->setU32(taken, scratch);
  for (uint32_t i = 0; i < taken; ++i) out->setU32(readings[i], scratch);
  tParameterBlockValidateHelper::checkReads(scratch, status);
}

}  // namespace nVQTESSL100
