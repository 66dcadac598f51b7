// How module code tests and raises a status: always with the module's
// component name, the source and line that identify the check, and the
// merge rule. Which kind of status a layer takes is written down in
// docs/architecture.md ("The failure idiom"); this header is the one set of
// helpers every kind shares.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/statusCodes.h"

inline constexpr const char* kModuleComponent = "vqtesslk";

// True when the status holds an error. A null status (the register layer's
// "caller does not want errors") never holds one.
inline bool failed(const tStatus2& status) { return status.isFatal(); }
inline bool failed(const tStatus2* status) { return status != nullptr && status->isFatal(); }

// Raises a code by the merge rule; true when the status took it. A null
// status takes nothing.
inline bool setStatus(tStatus2& status, int32_t code, const char* file, uint32_t line) {
  return status.setCode(code, kModuleComponent, file, line);
}
inline bool setStatus(tStatus2* status, int32_t code, const char* file, uint32_t line) {
  return status != nullptr && setStatus(*status, code, file, line);
}

// Merges another status into this one by the merge rule, keeping its details.
inline bool mergeStatus(tStatus2& into, const tStatus2& from) {
  if (!statusMergeTakes(into.getCode(), from.getCode())) return false;
  return into._assign(from) != 0;
}
inline bool mergeStatus(tStatus2* into, const tStatus2& from) { return into != nullptr && mergeStatus(*into, from); }

// A fresh status for a step that must run whatever the caller's status holds
// (a teardown, a lock release, one member of a walk): the step reports into
// it, and what it reported is merged into the caller's status, by the merge
// rule, when the scope ends. The caller's status may be null.
class tScratchStatus {
 public:
  explicit tScratchStatus(tStatus2& caller) : _caller(&caller) {}
  explicit tScratchStatus(tStatus2* caller) : _caller(caller) {}
  ~tScratchStatus() { mergeStatus(_caller, _local); }
  tScratchStatus(const tScratchStatus&) = delete;
  tScratchStatus& operator=(const tScratchStatus&) = delete;

  tStatus2& status() { return _local; }
  tStatus2* pointer() { return &_local; }
  operator tStatus2&() { return _local; }
  operator tStatus2*() { return &_local; }

 private:
  tStatus2* _caller;
  tStatus2 _local;
};
