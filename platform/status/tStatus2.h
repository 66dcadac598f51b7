// Status module stand-in: the status object that every operation of the
// module takes by reference as its last argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/poolTag.h"

class tStatus2Description;

// The one merge rule, shared by every status kind of the system.
constexpr bool statusMergeTakes(int32_t current, int32_t incoming) {
  if (incoming == 0 || current < 0) return false;
  if (incoming < 0) return true;
  return current == 0;
}

// The pool tag of implementation objects, so a test can fail exactly those
// and see that a status still keeps its code.
inline constexpr uint32_t kStatus2ImplementationTag = makePoolTag("VQs2");

// What a status knows beyond its code. The module reads only release and the
// three getters; the description is the status module's own extra.
class iStatus2Implementation {
 public:
  virtual void release() = 0;
  virtual const char* getComponent() const = 0;
  virtual const char* getFile() const = 0;
  virtual uint32_t getLine() const = 0;
  virtual const char* getDescription() const = 0;

 protected:
  ~iStatus2Implementation() = default;
};

// The details of a status raised at one fixed place: component, file and
// line are known when the program is built, so the status points at this
// object instead of copying them into a pool allocation, and nothing is
// formatted until someone asks for the text. Define one with static storage
// (`constinit`) beside the code that raises it; the strings must outlive
// every status that points at it.
class tStatus2FixedSource final : public iStatus2Implementation {
 public:
  constexpr tStatus2FixedSource(const char* component, const char* file, uint32_t line)
      : _component(component != nullptr ? component : ""), _file(file != nullptr ? file : ""), _line(line) {}
  // Nothing to free: the object is shared by every status that holds it.
  void release() override {}
  const char* getComponent() const override { return _component; }
  const char* getFile() const override { return _file; }
  uint32_t getLine() const override { return _line; }
  const char* getDescription() const override { return ""; }

 private:
  const char* _component;
  const char* _file;
  uint32_t _line;
};

class tStatus2 {
 public:
  tStatus2() = default;
  explicit tStatus2(int32_t code) : _code(code) {}
  ~tStatus2() { clear(); }
  tStatus2(const tStatus2&) = delete;
  tStatus2& operator=(const tStatus2&) = delete;

  int32_t getCode() const { return _code; }
  bool isFatal() const { return _code < 0; }
  bool isNotFatal() const { return _code >= 0; }
  bool isWarning() const { return _code > 0; }
  bool isSuccess() const { return _code == 0; }
  const iStatus2Implementation* getImplementation() const { return _impl; }

  // Unconditionally takes the code and a fresh implementation object holding
  // component, file, line and description (each may be null). Callers apply
  // the merge rule first. Returns non-zero when the code was taken; the code
  // is kept even when the implementation object cannot be had, so an error is
  // never lost to an allocation failure.
  int _allocateImplementationObject(int32_t code, const char* component, const char* file,
                                    uint32_t line, const char* description);

  // Unconditionally copies code and details of another status.
  int _assign(const tStatus2& other);

  // Back to success, releasing the implementation object.
  void clear();

  // The merge rule: an error already held stays; an error replaces success or
  // a warning; a warning replaces only success; 0 changes nothing. Returns
  // true when the code was taken.
  bool setCode(int32_t code, const char* component, const char* file, uint32_t line);
  // The same, with the description's text in the details (null: none).
  bool setCode(int32_t code, const char* component, const char* file, uint32_t line,
               const tStatus2Description* description);

  // The same merge rule, with the details of a fixed place: no allocation
  // and no copy, so a warning raised on a hot path costs a few stores.
  bool setCode(int32_t code, tStatus2FixedSource& source) {
    if (!statusMergeTakes(_code, code)) return false;
    if (_impl != nullptr) _impl->release();
    _impl = &source;
    _code = code;
    return true;
  }

  // "code (component:file:line)" text, cut to the buffer and terminated.
  // Returns the number of characters written.
  size_t toString(char* buffer, size_t length) const;

 private:
  iStatus2Implementation* _impl = nullptr;
  int32_t _code = 0;
};

