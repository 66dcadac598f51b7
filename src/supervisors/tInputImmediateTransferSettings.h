// The settings of a software-timed input transfer: the transfer record the
// primitive takes, and the identification block the supervisor reads: the
// remote transfer to reserve (USB boards), the runtime id of the task's
// input timing supervisor, the class name of the factory that makes the
// local transfer, and whether the task's software-action stream hears of
// the transfer at all.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "objects/tString.h"
#include "primitives/input/inputSettingsData.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tInputImmediateTransferSettings : public tSettingsFrame<tInputImmediateTransferSettings> {
 public:
  static constexpr uint32_t kNoSupervisor = 0xFFFFFFFF;

  tInputImmediateTransferSettings();
  tInputImmediateTransferSettings(const tInputImmediateTransferSettings& other);
  tInputImmediateTransferSettings& operator=(const tInputImmediateTransferSettings& other);

  const iResourceIdentifier& getIdentifier() const { return primitiveIdentifier; }
  // False once the factory name (or the identifier) could not be stored.
  bool isSound() const { return !_nameFailed && !_factoryName.failed() && primitiveIdentifier.isSound(); }

  const nVQJEX100::tString& factoryName() const { return _factoryName; }
  void setFactoryName(const char* name) { _nameFailed = !_factoryName.assign(name); }

  // The record, then (while good) the identifier, the timing supervisor's
  // id, the factory name and the three words.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  tInputImmediateTransferSettingsData record;
  tGeneralIdentifier primitiveIdentifier;
  uint32_t timingSupervisorID = kNoSupervisor;
  uint32_t spare1 = 0xFFFFFFFF;
  uint32_t noDoneAction = 0;
  uint32_t spare2 = 0xFFFFFFFF;

  VQ_OBJECT_CASTS(tInputImmediateTransferSettings, tSettingsFrame<tInputImmediateTransferSettings>)

 private:
  nVQJEX100::tString _factoryName;
  bool _nameFailed = false;
};

}  // namespace nVQTESSL100
