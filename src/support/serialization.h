// Moving one value (a string or an integer) between a source or sink and the
// caller: a value visitor per kind of source or sink, and the big-endian
// in-memory codecs. Integers are 1, 2, 4 or 8 bytes, most significant first;
// a string is a 64-bit character count, then the characters (wide ones as
// two bytes each, most significant first), with no terminator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/byteVector.h"
#include "support/frameworkString.h"
#include "support/tBasicString.h"
#include "support/tStatusRecord.h"

// A byte array as the reader walks it; the position only grows.
struct tByteArray {
  const uint8_t* data;
  size_t size;
  size_t position;
};

class tArrayReader {
 public:
  explicit tArrayReader(tByteArray& array) : _array(array) {}

  // Bytes past the end read as 0 and leave kWarnShortData; once it is there
  // every later read yields 0 and consumes nothing. T is one of the eight
  // integer types of 8 to 64 bits.
  template <class T>
  T read(const tStatusRef& status);

  // Replaces the target by the string read. A count that the bytes left
  // cannot hold is short data (kWarnShortData) and yields an empty string,
  // so a corrupt count never drives the allocation.
  template <class Char>
  void readString(tBasicString<Char>& target, const tStatusRef& status);

  size_t bytesLeft() const { return _array.position < _array.size ? _array.size - _array.position : 0; }

 private:
  uint64_t readBigEndian(unsigned bytes, const tStatusRef& status);

  tByteArray& _array;
};

class tArrayWriter {
 public:
  explicit tArrayWriter(tByteVector& bytes) : _bytes(bytes) {}

  // Appends at the end; nothing when the status holds an error on entry.
  // Each byte that cannot be appended leaves kErrSupportAllocationFailed.
  template <class T>
  void write(T value, const tStatusRef& status);
  template <class Char>
  void writeString(const Char* chars, size_t length, const tStatusRef& status);

 private:
  void writeBigEndian(uint64_t value, unsigned bytes, const tStatusRef& status);

  tByteVector& _bytes;
};

// The reader and writer objects behind the object visitors: one operation
// per value kind, each reporting through a plain code.
class iValueReader {
 public:
  virtual void read(uint8_t& value, int32_t& status) = 0;
  virtual void read(int8_t& value, int32_t& status) = 0;
  virtual void read(uint16_t& value, int32_t& status) = 0;
  virtual void read(int16_t& value, int32_t& status) = 0;
  virtual void read(uint32_t& value, int32_t& status) = 0;
  virtual void read(int32_t& value, int32_t& status) = 0;
  virtual void read(uint64_t& value, int32_t& status) = 0;
  virtual void read(int64_t& value, int32_t& status) = 0;
  virtual void read(tFrameworkNarrowString& value, int32_t& status) = 0;
  virtual void read(tFrameworkWideString& value, int32_t& status) = 0;

 protected:
  ~iValueReader() = default;
};

class iValueWriter {
 public:
  virtual void write(uint8_t value, int32_t& status) = 0;
  virtual void write(int8_t value, int32_t& status) = 0;
  virtual void write(uint16_t value, int32_t& status) = 0;
  virtual void write(int16_t value, int32_t& status) = 0;
  virtual void write(uint32_t value, int32_t& status) = 0;
  virtual void write(int32_t value, int32_t& status) = 0;
  virtual void write(uint64_t value, int32_t& status) = 0;
  virtual void write(int64_t value, int32_t& status) = 0;
  virtual void write(const char* chars, size_t length, int32_t& status) = 0;
  virtual void write(const char16_t* chars, size_t length, int32_t& status) = 0;

 protected:
  ~iValueWriter() = default;
};

// One value moved between the object (the visitor's kind of source or sink:
// a tArrayReader, a tArrayWriter, an iValueReader, an iValueWriter, or none)
// and the caller: a read fills the value, a write takes it.
class iValueVisitor {
 public:
  constexpr iValueVisitor() = default;
  virtual ~iValueVisitor() = default;
  virtual void visit(void* object, tFrameworkNarrowString& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, tBasicNarrowString& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, tFrameworkWideString& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, tBasicWideString& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, uint8_t& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, int8_t& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, uint16_t& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, int16_t& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, uint32_t& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, int32_t& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, uint64_t& value, const tStatusRef& status) const = 0;
  virtual void visit(void* object, int64_t& value, const tStatusRef& status) const = 0;
};

// Every operation of a visitor goes to the one transfer template of its
// class, so the twelve kinds cannot drift apart.
template <class tDerived>
class tValueVisitorOf : public iValueVisitor {
 public:
  constexpr tValueVisitorOf() = default;
  void visit(void* o, tFrameworkNarrowString& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, tBasicNarrowString& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, tFrameworkWideString& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, tBasicWideString& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, uint8_t& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, int8_t& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, uint16_t& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, int16_t& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, uint32_t& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, int32_t& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, uint64_t& v, const tStatusRef& s) const override { self().transfer(o, v, s); }
  void visit(void* o, int64_t& v, const tStatusRef& s) const override { self().transfer(o, v, s); }

 private:
  constexpr const tDerived& self() const { return static_cast<const tDerived&>(*this); }
};

// Reads from a tArrayReader through a local extended status record.
class tArrayReadVisitor : public tValueVisitorOf<tArrayReadVisitor> {
 public:
  constexpr tArrayReadVisitor() = default;
  template <class T>
  void transfer(void* reader, T& value, const tStatusRef& status) const;
};

// Writes to a tArrayWriter through a local extended status record.
class tArrayWriteVisitor : public tValueVisitorOf<tArrayWriteVisitor> {
 public:
  constexpr tArrayWriteVisitor() = default;
  template <class T>
  void transfer(void* writer, T& value, const tStatusRef& status) const;
};

// Reads from an iValueReader through a local plain code.
class tObjectReadVisitor : public tValueVisitorOf<tObjectReadVisitor> {
 public:
  constexpr tObjectReadVisitor() = default;
  template <class T>
  void transfer(void* reader, T& value, const tStatusRef& status) const;
};

// Writes to an iValueWriter through a local plain code.
class tObjectWriteVisitor : public tValueVisitorOf<tObjectWriteVisitor> {
 public:
  constexpr tObjectWriteVisitor() = default;
  template <class T>
  void transfer(void* writer, T& value, const tStatusRef& status) const;
};

// No source: strings stay as they are, integers read as 0.
class tNullReadVisitor : public tValueVisitorOf<tNullReadVisitor> {
 public:
  constexpr tNullReadVisitor() = default;
  template <class T>
  void transfer(void* object, T& value, const tStatusRef& status) const;
};

// No sink: every write does nothing.
class tNullWriteVisitor : public tValueVisitorOf<tNullWriteVisitor> {
 public:
  constexpr tNullWriteVisitor() = default;
  template <class T>
  void transfer(void*, T&, const tStatusRef&) const {}
};

// The module's six visitors, one per kind of source or sink.
extern const tArrayReadVisitor kArrayReadVisitor;
extern const tObjectReadVisitor kObjectReadVisitor;
extern const tObjectWriteVisitor kObjectWriteVisitor;
extern const tArrayWriteVisitor kArrayWriteVisitor;
extern const tNullReadVisitor kNullReadVisitor;
extern const tNullWriteVisitor kNullWriteVisitor;

// The unload step of each of the six: they hold no state, so there is
// nothing to give back; the step keeps load and unload paired.
void resetValueVisitor();
