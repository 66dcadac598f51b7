// Object broker stand-in: the cloneable and externalizable faces of brokered
// value objects, and the reader and writer an external form goes through.
//
// Every accessor reports through a plain code (the broker's boundary) and
// does nothing, reading 0, when the code already holds an error. A reader
// that runs out of bytes leaves an error and reads 0; what a form's bytes
// look like is the reader's and writer's business, not the object's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/tString.h"

namespace nVQJEX100 {

class tObject;

class iObjectWriter {
 public:
  virtual void writeU8(uint8_t value, int32_t& status) = 0;
  virtual void writeU16(uint16_t value, int32_t& status) = 0;
  virtual void writeI32(int32_t value, int32_t& status) = 0;
  virtual void writeU32(uint32_t value, int32_t& status) = 0;
  virtual void writeU64(uint64_t value, int32_t& status) = 0;
  virtual void writeString(const char* chars, size_t length, int32_t& status) = 0;

 protected:
  ~iObjectWriter() = default;
};

class iObjectReader {
 public:
  virtual uint8_t readU8(int32_t& status) = 0;
  virtual uint16_t readU16(int32_t& status) = 0;
  virtual int32_t readI32(int32_t& status) = 0;
  virtual uint32_t readU32(int32_t& status) = 0;
  virtual uint64_t readU64(int32_t& status) = 0;
  // Replaces the target; a target whose storage fails keeps its failure byte.
  virtual void readString(tString& target, int32_t& status) = 0;

 protected:
  ~iObjectReader() = default;
};

class iExternalizable {
 public:
  virtual void writeExternal(iObjectWriter& writer, int32_t& status) const = 0;
  virtual void readExternal(iObjectReader& reader, int32_t& status) = 0;

 protected:
  ~iExternalizable() = default;
};

class iCloneable {
 public:
  // A new object of the same class holding the same values, as its tObject
  // part; null with the status set when it cannot be made.
  virtual tObject* clone(int32_t& status) const = 0;

 protected:
  ~iCloneable() = default;
};

}  // namespace nVQJEX100

using nVQJEX100::iCloneable;
using nVQJEX100::iExternalizable;
using nVQJEX100::iObjectReader;
using nVQJEX100::iObjectWriter;
