// The settings record of the remote calibration manager. The framework
// creates it by name and hands it on; nothing in this module reads it.
#pragma once

#include <cstdint>

#include "objects/tGUID.h"
#include "objects/tString.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tRemotingCalibrationManagerSettings : public tSettingsFrame<tRemotingCalibrationManagerSettings> {
 public:
  tRemotingCalibrationManagerSettings() = default;
  tRemotingCalibrationManagerSettings(const tRemotingCalibrationManagerSettings& other);
  tRemotingCalibrationManagerSettings& operator=(const tRemotingCalibrationManagerSettings& other);

  uint32_t getValue() const { return _value; }
  void setValue(uint32_t value) { _value = value; }
  const tGUID& getDevice() const { return _device; }
  void setDevice(const tGUID& device) { _device = device; }
  const char* getName() const { return _name.c_str(); }
  size_t getNameLength() const { return _name.size(); }
  // A name that cannot be stored fails the record's container.
  void setName(const char* chars, size_t length) { _name.assign(chars, length); }

  bool isSound() const { return !_name.failed(); }
  // value (u32), the device GUID (four u32 words), the name.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  VQ_OBJECT_CASTS(tRemotingCalibrationManagerSettings, tSettingsFrame<tRemotingCalibrationManagerSettings>)

 private:
  uint32_t _value = 0;
  tGUID _device;
  nVQJEX100::tString _name;
};

}  // namespace nVQTESSL100
