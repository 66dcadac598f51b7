// Driver-framework stand-in: settings records, the value objects the
// framework creates by class name and hands to a supervisor's initialize
// and deploy. Each carries the runtime primitive id of the supervisor it
// belongs to; the class's own fields come first in its external form, the
// base part's after them.
#pragma once

#include <cstdint>

#include "framework/frameworkStatus.h"
#include "objects/externalizable.h"
#include "objects/tObject.h"

namespace nVQWEG100 {

class iPrimitiveSettings : public virtual tObject, public iCloneable, public iExternalizable {
 public:
  virtual void setRuntimePrimitiveID(uint32_t id) = 0;
  virtual uint32_t getRuntimePrimitiveID() const = 0;

  VQ_OBJECT_CASTS(iPrimitiveSettings, tObject)
};

class tPrimitiveSettings : public iPrimitiveSettings {
 public:
  void setRuntimePrimitiveID(uint32_t id) override { _runtimePrimitiveID = id; }
  uint32_t getRuntimePrimitiveID() const override { return _runtimePrimitiveID; }

  VQ_OBJECT_CASTS(tPrimitiveSettings, iPrimitiveSettings)

 protected:
  tPrimitiveSettings() = default;
  tPrimitiveSettings(const tPrimitiveSettings&) = default;
  tPrimitiveSettings& operator=(const tPrimitiveSettings& other) {
    _runtimePrimitiveID = other._runtimePrimitiveID;
    return *this;
  }

  // The base part's external form: the runtime primitive id. Nothing on an
  // error status.
  void writeBaseExternal(iObjectWriter& writer, int32_t& status) const;
  void readBaseExternal(iObjectReader& reader, int32_t& status);

 private:
  uint32_t _runtimePrimitiveID = kNoRuntimePrimitiveID;
};

}  // namespace nVQWEG100

using nVQWEG100::iPrimitiveSettings;
using nVQWEG100::tPrimitiveSettings;
