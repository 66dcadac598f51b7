// The status record of the platform-support code, and the reference that
// lets one routine report into any of the three status kinds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "status/tStatus2.h"
#include "support/status.h"

// A versioned record that carries its own size; 208 bytes or more mark an
// extended record, which also holds component, file, line and a stack trace.
struct tStatus {
  static constexpr uint32_t kExtendedSize = 208;

  uint32_t size = kExtendedSize;
  int32_t code = 0;
  char component[10] = {};
  char file[101] = {};
  uint8_t alignment0 = 0;
  uint32_t line = 0;
  uint8_t alignment1[4] = {};
  uint64_t stack[10] = {};

  // A basic record (size below 208) holds size and code only.
  static tStatus basic(uint32_t size = 8) {
    tStatus record;
    record.size = size;
    return record;
  }

  bool isExtended() const { return size >= kExtendedSize; }
  bool isError() const { return code < 0; }

  bool setCode(int32_t incoming, const char* componentName, const char* fileName, uint32_t lineNumber);
  bool merge(const tStatus& source);
  // Returns the characters written, or 0xFFFFFFFF when the text did not fit
  // (the buffer then holds the cut, terminated text).
  uint32_t toString(char* buffer, uint32_t length) const;
  void clear();
};

static_assert(sizeof(tStatus) == 208);
static_assert(offsetof(tStatus, code) == 4);
static_assert(offsetof(tStatus, component) == 8);
static_assert(offsetof(tStatus, file) == 18);
static_assert(offsetof(tStatus, line) == 120);
static_assert(offsetof(tStatus, stack) == 128);

// Twelve operations over one kind of status object.
struct tStatusRefOperations {
  int32_t (*getCode)(const void* status);
  const char* (*getComponent)(const void* status);
  const char* (*getFile)(const void* status);
  uint32_t (*getLine)(const void* status);
  uint32_t (*toString)(const void* status, char* buffer, uint32_t length);
  bool (*isError)(const void* status);
  bool (*isNotError)(const void* status);
  bool (*isWarning)(const void* status);
  bool (*isNotWarning)(const void* status);
  bool (*isSuccess)(const void* status);
  bool (*setCode)(void* status, int32_t code, const char* component, const char* file, uint32_t line);
  void (*clear)(void* status);
};

extern const tStatusRefOperations tCodeStatusRef;
extern const tStatusRefOperations tStatus2Ref;
extern const tStatusRefOperations tStatusRecordRef;

// Two words built on the caller's stack; owns nothing.
struct tStatusRef {
  const tStatusRefOperations* operations;
  void* status;

  static tStatusRef of(int32_t& code) { return {&tCodeStatusRef, &code}; }
  static tStatusRef of(tStatus2& status) { return {&tStatus2Ref, &status}; }
  static tStatusRef of(tStatus& record) { return {&tStatusRecordRef, &record}; }

  int32_t getCode() const { return operations->getCode(status); }
  const char* getComponent() const { return operations->getComponent(status); }
  const char* getFile() const { return operations->getFile(status); }
  uint32_t getLine() const { return operations->getLine(status); }
  uint32_t toString(char* buffer, uint32_t length) const { return operations->toString(status, buffer, length); }
  bool isError() const { return operations->isError(status); }
  bool isNotError() const { return operations->isNotError(status); }
  bool isWarning() const { return operations->isWarning(status); }
  bool isNotWarning() const { return operations->isNotWarning(status); }
  bool isSuccess() const { return operations->isSuccess(status); }
  bool setCode(int32_t code, const char* component, const char* file, uint32_t line) const {
    return operations->setCode(status, code, component, file, line);
  }
  void clear() const { operations->clear(status); }
};

// The failure idiom's test and raise for the platform-support kinds (the
// tStatus2 forms are in support/status.h). A record is raised into through
// tStatusRef::of(record).
inline bool failed(const tStatusRef& status) { return status.isError(); }
inline bool failed(const tStatus& record) { return record.isError(); }
// Raises a code with the module's component name, by the merge rule.
bool setStatus(const tStatusRef& status, int32_t code, const char* file, uint32_t line);

// True when the target took the source's code.
bool mergeStatus2IntoRef(const tStatusRef& target, const tStatus2& source);

// Seeds a record from the reference (code, component, file, line).
void setCodeFromRef(tStatus& record, const tStatusRef& source);
// Hands a record's outcome back to a reference: merged whole into a record,
// else through the reference's setCode.
void mergeRecordIntoRef(const tStatusRef& target, const tStatus& record);

// Lets a routine that reports into a tStatus record be called by a holder of
// any status: the record's code is merged back when the scope ends.
class tStatusRecordScope {
 public:
  // seed: start the record from the caller's status (for routines that must
  // see an error already there); else the record starts at code 0.
  explicit tStatusRecordScope(tStatus2& caller, bool seed = false)
      : tStatusRecordScope(tStatusRef::of(caller), seed) {}
  tStatusRecordScope(const tStatusRef& caller, bool seed);
  ~tStatusRecordScope();
  tStatusRecordScope(const tStatusRecordScope&) = delete;
  tStatusRecordScope& operator=(const tStatusRecordScope&) = delete;

  tStatus& record() { return _record; }
  tStatusRef ref() { return tStatusRef::of(_record); }

 private:
  tStatusRef _caller;
  tStatus _record;
};
