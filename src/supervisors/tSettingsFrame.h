// The frame every settings record follows: a value object with the
// framework's base part (the runtime primitive id), the class's own fields,
// a clone through the class's broker record, and an external form of the
// own fields in their fixed order followed by the base part.
//
// tSelf supplies
//   bool isSound() const;   false once one of its containers failed
//   void writeFields(iObjectWriter&, int32_t& status) const;
//   void readFields(iObjectReader&, int32_t& status);
//   tSelf& operator=(const tSelf&);   nothing for itself; the base part last
//
// tBase is the framework's tPrimitiveSettings or a platform module's record
// derived from it, whose writeBaseExternal/readBaseExternal then carry that
// module's part before the framework's.
#pragma once

#include <cstdint>

#include "framework/tPrimitiveSettings.h"
#include "objects/externalizable.h"
#include "objects/tClass.h"
#include "objects/tObject.h"
#include "support/status.h"
#include "support/tStatusRecord.h"

namespace nVQTESSL100 {

inline constexpr const char* kSettingsFrameSource = "tSettingsFrame";

template <class tSelf, class tBase = tPrimitiveSettings>
class tSettingsFrame : public tBase {
 public:
  // kErrOutOfMemory (and null) for a record whose container failed, or a
  // copy that could not take the values; kErrWrongClass when the class
  // record makes an object of another class (deleted again).
  tObject* clone(int32_t& status) const override {
    if (status < 0) return nullptr;
    const tSelf& self = static_cast<const tSelf&>(*this);
    if (!self.isSound()) {
      setStatus(tStatusRef::of(status), kErrOutOfMemory, kSettingsFrameSource, __LINE__);
      return nullptr;
    }
    tClass* record = self.getClass(status);
    if (record == nullptr || status < 0) return nullptr;
    tObject* made = record->newInstance(status);
    if (made == nullptr || status < 0) {
      if (status >= 0) setStatus(tStatusRef::of(status), kErrOutOfMemory, kSettingsFrameSource, __LINE__);
      if (made != nullptr) dispose(*record, made);
      return nullptr;
    }
    tSelf* copy = objectCast<tSelf>(made);
    if (copy == nullptr) {
      setStatus(tStatusRef::of(status), kErrWrongClass, kSettingsFrameSource, __LINE__);
      dispose(*record, made);
      return nullptr;
    }
    *copy = self;
    if (!copy->isSound()) {
      setStatus(tStatusRef::of(status), kErrOutOfMemory, kSettingsFrameSource, __LINE__);
      dispose(*record, made);
      return nullptr;
    }
    return made;
  }

  // A record whose container failed writes (reads) nothing: kErrOutOfMemory.
  void writeExternal(iObjectWriter& writer, int32_t& status) const override {
    if (status < 0) return;
    const tSelf& self = static_cast<const tSelf&>(*this);
    if (!self.isSound()) {
      setStatus(tStatusRef::of(status), kErrOutOfMemory, kSettingsFrameSource, __LINE__);
      return;
    }
    self.writeFields(writer, status);
    this->writeBaseExternal(writer, status);
  }

  void readExternal(iObjectReader& reader, int32_t& status) override {
    if (status < 0) return;
    tSelf& self = static_cast<tSelf&>(*this);
    if (!self.isSound()) {
      setStatus(tStatusRef::of(status), kErrOutOfMemory, kSettingsFrameSource, __LINE__);
      return;
    }
    self.readFields(reader, status);
    this->readBaseExternal(reader, status);
    if (!self.isSound()) setStatus(tStatusRef::of(status), kErrOutOfMemory, kSettingsFrameSource, __LINE__);
  }

  VQ_OBJECT_CASTS(tSettingsFrame, tBase)

 protected:
  tSettingsFrame() = default;
  tSettingsFrame(const tSettingsFrame&) = default;
  tSettingsFrame& operator=(const tSettingsFrame& other) {
    tBase::operator=(other);
    return *this;
  }

 private:
  static void dispose(const tClass& record, tObject* made) {
    int32_t dropped = 0;
    record.deleteInstance(made, dropped);
  }
};

}  // namespace nVQTESSL100
