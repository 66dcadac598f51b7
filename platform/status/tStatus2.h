// Status module stand-in: the status object that every operation of the
// module takes by reference as its last argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/poolTag.h"

class tStatus2Description;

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

  // "code (component:file:line)" text, cut to the buffer and terminated.
  // Returns the number of characters written.
  size_t toString(char* buffer, size_t length) const;

 private:
  iStatus2Implementation* _impl = nullptr;
  int32_t _code = 0;
};

// The one merge rule, shared by every status kind of the system.
constexpr bool statusMergeTakes(int32_t current, int32_t incoming) {
  if (incoming == 0 || current < 0) return false;
  if (incoming < 0) return true;
  return current == 0;
}
