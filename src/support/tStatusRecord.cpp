/*
 * Lets one routine report into a plain int32 code, a tStatus2 or a tStatus record through the same
 * set of function pointers. A tStatusRef pairs the object with its kind's table, and the table's
 * address doubles as the kind tag when merging. Codes written to a plain code or a record must
 * pass statusMergeTakes, so a refused one leaves the target as it was. A tStatusRecordScope gives
 * a routine a local record and passes the outcome to the caller's status on destruction.
 */
#include "support/tStatusRecord.h"

#include <cstring>

#include "support/formatBounded.h"

namespace {

// A null source gives an empty field. The last byte is forced to zero, so a ten-letter name in a
// 10-byte field keeps its first nine letters.
void copyField(char* field, size_t fieldSize, const char* source) {
  size_t n = 0;
  if (source != nullptr) {
    while (n < fieldSize && source[n] != '\0') ++n;
    std::memcpy(field, source, n);
  }
  std::memset(field + n, 0, fieldSize - n);
  field[fieldSize - 1] = '\0';
}

// A path too long for the field keeps its head and its tail around "..".
void copyPath(char* field, const char* source) {
  size_t length = source == nullptr ? 0 : std::strlen(source);
  if (length < sizeof(tStatus::file)) {
    copyField(field, sizeof(tStatus::file), source);
    return;
  }
  // Head, dots and tail fill indexes 0 to 99 and leave 100 for the terminator: a 120-character
  // path keeps characters 0 to 48 and 71 to 119.
  std::memcpy(field, source, 49);
  field[49] = '.';
  field[50] = '.';
  std::memcpy(field + 51, source + length - 49, 49);
  field[100] = '\0';
}

const tStatus& record(const void* status) { return *static_cast<const tStatus*>(status); }
const tStatus2& status2(const void* status) { return *static_cast<const tStatus2*>(status); }
int32_t& plainCode(void* status) { return *static_cast<int32_t*>(status); }

int32_t codeGetCode(const void* s) { return *static_cast<const int32_t*>(s); }
const char* emptyText(const void*) { return ""; }
uint32_t noLine(const void*) { return 0; }
uint32_t codeToString(const void*, char*, uint32_t) { return 0; }
bool codeSetCode(void* s, int32_t code, const char*, const char*, uint32_t) {
  if (!statusMergeTakes(plainCode(s), code)) return false;
  plainCode(s) = code;
  return true;
}
void codeClear(void* s) { plainCode(s) = 0; }

int32_t s2GetCode(const void* s) { return status2(s).getCode(); }
const char* s2GetComponent(const void* s) {
  const iStatus2Implementation* impl = status2(s).getImplementation();
  return impl == nullptr ? "" : impl->getComponent();
}
const char* s2GetFile(const void* s) {
  const iStatus2Implementation* impl = status2(s).getImplementation();
  return impl == nullptr ? "" : impl->getFile();
}
uint32_t s2GetLine(const void* s) {
  const iStatus2Implementation* impl = status2(s).getImplementation();
  return impl == nullptr ? 0 : impl->getLine();
}
uint32_t s2ToString(const void* s, char* buffer, uint32_t length) {
  // This kind returns 0 whatever was written, so the result cannot be read as a length.
  status2(s).toString(buffer, length);
  return 0;
}
bool s2SetCode(void* s, int32_t code, const char* component, const char* file, uint32_t line) {
  return static_cast<tStatus2*>(s)->setCode(code, component, file, line);
}
void s2Clear(void* s) { static_cast<tStatus2*>(s)->clear(); }

int32_t recGetCode(const void* s) { return record(s).code; }
// A basic record may end after its code, so the extended fields are read only once the size has
// confirmed them.
const char* recGetComponent(const void* s) { return record(s).isExtended() ? record(s).component : ""; }
const char* recGetFile(const void* s) { return record(s).isExtended() ? record(s).file : ""; }
uint32_t recGetLine(const void* s) { return record(s).isExtended() ? record(s).line : 0; }
uint32_t recToString(const void* s, char* buffer, uint32_t length) { return record(s).toString(buffer, length); }
bool recSetCode(void* s, int32_t code, const char* component, const char* file, uint32_t line) {
  return static_cast<tStatus*>(s)->setCode(code, component, file, line);
}
void recClear(void* s) { static_cast<tStatus*>(s)->clear(); }

// The tests derive from the getter passed as template argument: negative is an error, positive a
// warning, 0 success. A warning therefore also passes opIsNotError.
template <int32_t (*get)(const void*)>
bool opIsError(const void* s) { return get(s) < 0; }
template <int32_t (*get)(const void*)>
bool opIsNotError(const void* s) { return get(s) >= 0; }
template <int32_t (*get)(const void*)>
bool opIsWarning(const void* s) { return get(s) > 0; }
template <int32_t (*get)(const void*)>
bool opIsNotWarning(const void* s) { return get(s) <= 0; }
template <int32_t (*get)(const void*)>
bool opIsSuccess(const void* s) { return get(s) == 0; }

}  // namespace

// Entries match tStatusRefOperations by position; the five tests share one signature, so a swapped
// pair would still compile.
const tStatusRefOperations tCodeStatusRef = {
    codeGetCode, emptyText, emptyText, noLine, codeToString,
    opIsError<codeGetCode>, opIsNotError<codeGetCode>, opIsWarning<codeGetCode>,
    opIsNotWarning<codeGetCode>, opIsSuccess<codeGetCode>, codeSetCode, codeClear,
};

const tStatusRefOperations tStatus2Ref = {
    s2GetCode, s2GetComponent, s2GetFile, s2GetLine, s2ToString,
    opIsError<s2GetCode>, opIsNotError<s2GetCode>, opIsWarning<s2GetCode>,
    opIsNotWarning<s2GetCode>, opIsSuccess<s2GetCode>, s2SetCode, s2Clear,
};

const tStatusRefOperations tStatusRecordRef = {
    recGetCode, recGetComponent, recGetFile, recGetLine, recToString,
    opIsError<recGetCode>, opIsNotError<recGetCode>, opIsWarning<recGetCode>,
    opIsNotWarning<recGetCode>, opIsSuccess<recGetCode>, recSetCode, recClear,
};

bool tStatus::setCode(int32_t incoming, const char* componentName, const char* fileName, uint32_t lineNumber) {
  // Refused before anything is written, so the texts and line stay those of the code already held.
  if (!statusMergeTakes(code, incoming)) return false;
  code = incoming;
  if (!isExtended()) return true;
  copyField(component, sizeof component, componentName);
  copyPath(file, fileName);
  line = lineNumber;
  // A zero entry ends the trace, so this drops the one that belonged to the replaced code.
  stack[0] = 0;
  return true;
}

bool tStatus::merge(const tStatus& source) {
  bool extended = source.isExtended();
  // setCode applies the merge rule and empties the trace, so the source's trace can only be copied
  // after it.
  if (!setCode(source.code, extended ? source.component : "", extended ? source.file : "", extended ? source.line : 0))
    return false;
  if (isExtended() && extended) {
    for (size_t i = 0; i < 10; ++i) {
      // The ending zero is copied too; a full trace of ten entries has none and stops at the loop
      // bound.
      stack[i] = source.stack[i];
      if (source.stack[i] == 0) break;
    }
  }
  return true;
}

void tStatus::clear() {
  // The size is left alone, so the record stays basic or extended as it was.
  code = 0;
  if (!isExtended()) return;
  component[0] = '\0';
  file[0] = '\0';
  line = 0;
  stack[0] = 0;
}

uint32_t tStatus::toString(char* buffer, uint32_t length) const {
  constexpr uint32_t kDidNotFit = 0xFFFFFFFFu;
  int64_t n = formatBounded(buffer, length, "\ntStatus contents:\n\tcode = %d\n", code);
  if (code == 0 || !isExtended()) return (n >= 0 && n < length) ? static_cast<uint32_t>(n) : kDidNotFit;
  // Reads n by reference, so it follows each piece written: length 300 with 40 characters written
  // leaves 260.
  auto roomLeft = [&] { return static_cast<int64_t>(length) - n; };
  if (roomLeft() <= 0 || n <= 0) return kDidNotFit;
  int32_t part = formatBounded(buffer + n, static_cast<uint64_t>(roomLeft()),
                               "\tcomponent name = %s\n\tfile name: %s\n\tline number = %u\n\tstack trace:\n", component,
                               file, line);
  // A failed piece makes n -1, which the next check turns into kDidNotFit.
  n = part < 0 ? -1 : n + part;
  for (size_t i = 0; i < 10; ++i) {
    if (n <= 0 || roomLeft() <= 0) return kDidNotFit;
    part = formatBounded(buffer + n, static_cast<uint64_t>(roomLeft()), "\t\t0x%016I64x\n",
                         static_cast<unsigned long long>(stack[i]));
    n = part < 0 ? -1 : n + part;
    // Tested after printing, so the ending zero is printed as well and an empty trace shows one
    // zero line.
    if (stack[i] == 0) break;
  }
  return (n >= 0 && n < length) ? static_cast<uint32_t>(n) : kDidNotFit;
}

bool setStatus(const tStatusRef& status, int32_t code, const char* file, uint32_t line) {
  return status.setCode(code, kModuleComponent, file, line);
}

bool mergeStatus2IntoRef(const tStatusRef& target, const tStatus2& source) {
  // Two tStatus2 objects merge directly; the other kinds receive only code, component, file and
  // line.
  if (target.operations == &tStatus2Ref) return mergeStatus(*static_cast<tStatus2*>(target.status), source);
  const iStatus2Implementation* impl = source.getImplementation();
  return target.setCode(source.getCode(), impl ? impl->getComponent() : "", impl ? impl->getFile() : "",
                        impl ? impl->getLine() : 0);
}

void setCodeFromRef(tStatus& record, const tStatusRef& source) {
  record.setCode(source.getCode(), source.getComponent(), source.getFile(), source.getLine());
}

void mergeRecordIntoRef(const tStatusRef& target, const tStatus& local) {
  // Only a merge from record to record carries the stack trace, since setCode has no argument for
  // it.
  if (target.operations == &tStatusRecordRef) {
    static_cast<tStatus*>(target.status)->merge(local);
    return;
  }
  bool extended = local.isExtended();
  target.setCode(local.code, extended ? local.component : "", extended ? local.file : "", extended ? local.line : 0);
}

tStatusRecordScope::tStatusRecordScope(const tStatusRef& caller, bool seed) : _caller(caller) {
  // Without the seed the routine starts from success even when the caller already holds an error.
  if (seed) setCodeFromRef(_record, caller);
}

tStatusRecordScope::~tStatusRecordScope() {
  // Success is not handed back. The reference holds only a pointer, so the caller's status must
  // outlive the scope.
  if (_record.code != 0) mergeRecordIntoRef(_caller, _record);
}
