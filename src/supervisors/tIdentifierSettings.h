// The settings of a supervisor whose only own field is the identifier of the
// resource it reserves (the calibration PWM and temperature-sensor
// supervisors): the identifier's external form, then the base part. Each
// kind is a class of its own (its own class token and registered name) on
// this one implementation of the form and the copy.
#pragma once

#include "framework/identifiers.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

template <class tKind>
class tIdentifierSettings final : public tSettingsFrame<tIdentifierSettings<tKind>> {
  using tFrame = tSettingsFrame<tIdentifierSettings<tKind>>;

 public:
  tIdentifierSettings() = default;
  tIdentifierSettings(const tIdentifierSettings& other) : tObject(), tFrame(other) { identifier = other.identifier; }
  tIdentifierSettings& operator=(const tIdentifierSettings& other) {
    if (this == &other) return *this;
    identifier = other.identifier;
    tFrame::operator=(other);
    return *this;
  }

  const tGeneralIdentifier& getIdentifier() const { return identifier; }
  bool isSound() const { return identifier.isSound(); }
  void writeFields(iObjectWriter& writer, int32_t& status) const { identifier.writeExternal(writer, status); }
  void readFields(iObjectReader& reader, int32_t& status) { identifier.readExternal(reader, status); }

  tGeneralIdentifier identifier;

  VQ_OBJECT_CASTS(tIdentifierSettings, tFrame)
};

}  // namespace nVQTESSL100
