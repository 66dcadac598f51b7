/*
 * Copies a settings record of a number, a device GUID and a name, and moves those fields to and
 * from their external form.
 */
#include "supervisors/tRemotingCalibrationManagerSettings.h"

namespace nVQTESSL100 {

tRemotingCalibrationManagerSettings::tRemotingCalibrationManagerSettings(
    const tRemotingCalibrationManagerSettings& other)
    : tObject(), tSettingsFrame(other), _value(other._value), _device(other._device) {
  _name.assign(other._name.c_str(), other._name.size());
}

tRemotingCalibrationManagerSettings& tRemotingCalibrationManagerSettings::operator=(
    const tRemotingCalibrationManagerSettings& other) {
  // Self-assignment would otherwise hand the name its own buffer as the source.
  if (this == &other) return *this;
  _value = other._value;
  _device = other._device;
  _name.assign(other._name.c_str(), other._name.size());
  tSettingsFrame::operator=(other);
  return *this;
}

void tRemotingCalibrationManagerSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  writer.writeU32(_value, status);
  for (uint32_t word : _device.words) writer.writeU32(word, status);
  writer.writeString(_name.c_str(), _name.size(), status);
}

void tRemotingCalibrationManagerSettings::readFields(iObjectReader& reader, int32_t& status) {
  // The number and GUID go into locals first, so a read that fails among them leaves the record
  // unchanged; the name is read straight into its field.
  const uint32_t value = reader.readU32(status);
  tGUID device;
  for (uint32_t& word : device.words) word = reader.readU32(status);
  if (status < 0) return;
  _value = value;
  _device = device;
  reader.readString(_name, status);
}

}  // namespace nVQTESSL100
