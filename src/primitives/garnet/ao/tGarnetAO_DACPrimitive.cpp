/*
 * Sends 16-bit codes to one channel's data register, first from the constructor and then on each
 * writeSample. A channel whose constructor refused its arguments keeps a null _data, and
 * writeSample then returns false without setting an error.
 */
#include "primitives/garnet/ao/tGarnetAO_DACPrimitive.h"

#include <cstring>

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kFile = "tGarnetAO_DACPrimitive";

// Code -2 (0xFFFE) becomes 0xFFFFFFFE, while 2 stays 0x00000002.
inline uint32_t signExtended(int16_t code) { return static_cast<uint32_t>(static_cast<int32_t>(code)); }

}  // namespace

tGarnetAO_DACPrimitive::tGarnetAO_DACPrimitive(tGarnet* garnet, uint32_t channel, int16_t initialCode,
                                               tStatus2& status)
    : _channel(channel) {
  if (failed(status)) return;
  if (garnet == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  if (channel >= kChannelCount) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return;
  }
  _data = &garnet->regArray30W[channel];
  _data->write(signExtended(initialCode), &status);
}

void tGarnetAO_DACPrimitive::setSettings(const tAO_DACSettings& settings, tStatus2& status) {
  // getSettings hands out this very array, and memcpy must not be given overlapping source and
  // destination.
  if (failed(status) || &settings == &_settings) return;
  std::memcpy(_settings, settings, sizeof(_settings));
}

bool tGarnetAO_DACPrimitive::writeSample(const void* value, tStatus2& status) {
  if (value == nullptr || failed(status) || _data == nullptr) return false;
  int16_t code;
  // The copy lets value point to any address, even one not aligned for int16_t.
  std::memcpy(&code, value, sizeof(code));
  _data->write(signExtended(code), &status);
  return !failed(status);
}

}  // namespace nVQTESSP100
