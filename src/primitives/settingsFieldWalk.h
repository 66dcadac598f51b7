// The walk over a settings record's fields that its external forms share.
// Reading and writing visit the same fields in the same order with the same
// types, so one walk serves both: the visitor (serialization.h) fills each
// field or takes it. A record walked as const (a write) hands the visitor a
// copy of each field, so nothing can change the caller's record.
#pragma once

#include <cstdint>

#include "support/serialization.h"
#include "support/tStatusRecord.h"

// A time in the platform's absolute-time format; its external form is four
// unsigned 32-bit words, most significant first.
struct tTime128 {
  uint64_t high = 0;
  uint64_t low = 0;
  bool operator==(const tTime128&) const = default;
};

class tSettingsFieldWalk {
 public:
  tSettingsFieldWalk(const iValueVisitor& visitor, void* object, const tStatusRef& status)
      : _visitor(visitor), _object(object), _status(status) {}

  template <class T>
  tSettingsFieldWalk& operator()(T& field) {
    _visitor.visit(_object, field, _status);
    return *this;
  }
  template <class T>
  tSettingsFieldWalk& operator()(const T& field) {
    T copy = field;
    return (*this)(copy);
  }

  // What the visitor leaves in the four words is the time (a writer leaves
  // them as they were).
  tSettingsFieldWalk& operator()(tTime128& time) {
    uint32_t words[4] = {static_cast<uint32_t>(time.high >> 32), static_cast<uint32_t>(time.high),
                         static_cast<uint32_t>(time.low >> 32), static_cast<uint32_t>(time.low)};
    for (uint32_t& word : words) _visitor.visit(_object, word, _status);
    time.high = (uint64_t{words[0]} << 32) | words[1];
    time.low = (uint64_t{words[2]} << 32) | words[3];
    return *this;
  }

  const tStatusRef& status() const { return _status; }

 private:
  const iValueVisitor& _visitor;
  void* _object;
  const tStatusRef& _status;
};
