// The settings of an immediate AO write: the transfer primitive's four
// words, the runtime ids of the AO DAC and AO bank supervisors to link, the
// class name of the factory that makes the transfer primitive, and whether
// the task's software-action stream is told when the write is done.
#pragma once

#include <cstdint>

#include "objects/tString.h"
#include "supervisors/tAOImmedTransferPrimitive.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tAOImmedTransferSettings : public tSettingsFrame<tAOImmedTransferSettings> {
 public:
  static constexpr uint32_t kNoBank = 0xFFFFFFFF;

  tAOImmedTransferSettings() = default;
  tAOImmedTransferSettings(const tAOImmedTransferSettings& other);
  tAOImmedTransferSettings& operator=(const tAOImmedTransferSettings& other);

  uint32_t stride = 0;
  uint32_t bankUpdate = 0;
  uint32_t bankUpdateSuppress = 0;
  uint16_t updateMask = 0;
  uint32_t dacSupervisorID = 0xFFFFFFFF;
  uint32_t spare6 = 0xFFFFFFFF;
  uint32_t noSoftwareAction = 0;
  uint32_t spare9 = 0xFFFFFFFF;
  uint32_t bankSupervisorID = kNoBank;

  const char* getFactoryName() const { return _factoryName.c_str(); }
  const nVQJEX100::tString& factoryName() const { return _factoryName; }
  // A name that cannot be stored fails the record.
  void setFactoryName(const char* name) { _nameFailed = !_factoryName.assign(name); }
  void primitiveWords(tAOTransferWords& words) const;

  // A copy of a failed name is failed too, though its empty copy succeeds.
  bool isSound() const { return !_nameFailed && !_factoryName.failed(); }
  // Fields 1 to 10 in their order: u32, u32, u32, u16, u32, u32, string,
  // u32, u32, u32.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  VQ_OBJECT_CASTS(tAOImmedTransferSettings, tSettingsFrame<tAOImmedTransferSettings>)

 private:
  nVQJEX100::tString _factoryName;
  bool _nameFailed = false;
};

}  // namespace nVQTESSL100
