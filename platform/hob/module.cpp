/*
 * Plays the platform's side of module loading: readiness, version check, event log and
 * registration. Each platform call locks one process-wide state, answers from the settings
 * tHobModuleControl made there and, for most calls, records its arguments. The control's list
 * readers return references into that state without locking, so read them while no platform call
 * is running.
 */
#include "hob/module.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

constexpr uint32_t kDefaultPlatformVersion = 0x1901C005;

struct tState {
  std::mutex lock;
  bool ready = true;
  uint32_t version = kDefaultPlatformVersion;
  // Zero accepts registrations; another value is handed back as the status.
  int32_t refusal = 0;
  uint32_t registrations = 0;
  uint32_t unregistrations = 0;
  std::vector<nPlatformHarness::tPackageEvent> events;
  std::vector<nPlatformHarness::tHobLogEntry> log;
  std::vector<nPlatformHarness::tHobCompareCall> compares;
  // Borrowed pointers to the modules registered now, whereas the two counters only grow until
  // reset.
  std::vector<_tLibModuleInfo*> modules;
};

tState& state() {
  static tState s;
  return s;
}

// Building a std::string from null is undefined, so null is recorded as empty text.
std::string orEmpty(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

int32_t pkgIsVqhobkInitialized() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().ready ? 1 : 0;
}

int32_t hobCompareVersion(const tSSVersion& builtAgainst, const tSSVersion& oldestAccepted) {
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.compares.push_back({builtAgainst.getValue(), oldestAccepted.getValue()});
  // Only the oldest accepted version decides; builtAgainst is just recorded. At the default
  // version, 0x1901C005 gives 0 and 0x1901C006 gives -1.
  return s.version < oldestAccepted.getValue() ? -1 : 0;
}

void pkgModulePackageEventLog(uint32_t event, const char* moduleFile, const char* buildLine, const char* entryName,
                              tSSMainEntry entry) {
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.events.push_back({event, orEmpty(moduleFile), orEmpty(buildLine), orEmpty(entryName), entry});
}

void libRegisterModuleWithVQHOB(_tLibModuleInfo* module, int32_t& status) {
  if (status < 0) return;
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Tested before the record itself, so a scripted refusal wins even for a null module.
  if (s.refusal != 0) {
    status = s.refusal;
    return;
  }
  if (module == nullptr || module->package == nullptr || module->moduleName == nullptr) {
    status = -50004;
    return;
  }
  ++s.registrations;
  // Duplicates are kept: a module registered twice needs two unregistrations, as each removes one
  // entry.
  s.modules.push_back(module);
}

void libUnregisterModuleWithVQHOB(_tLibModuleInfo* module, int32_t& status) {
  if (status < 0) return;
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = std::find(s.modules.begin(), s.modules.end(), module);
  if (it == s.modules.end()) {
    status = -50004;
    return;
  }
  ++s.unregistrations;
  s.modules.erase(it);
}

void _hobLogEvent(const char* source, const char* location, uint32_t level, const char* prefix, const char* format,
                  ...) {
  // Longer messages are cut to 1023 characters plus the terminator. The zero fill makes a null
  // format log an empty message.
  char message[1024] = {};
  if (format != nullptr) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
  }
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.log.push_back({orEmpty(source), orEmpty(location), level, orEmpty(prefix), message});
}

namespace nPlatformHarness {

// Modules still registered are forgotten too, so unregistering one afterwards gives -50004.
void tHobModuleControl::reset() {
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.ready = true;
  s.version = kDefaultPlatformVersion;
  s.refusal = 0;
  s.registrations = 0;
  s.unregistrations = 0;
  s.events.clear();
  s.log.clear();
  s.compares.clear();
  s.modules.clear();
}

// Settings, registered modules and both counters stay as they are.
void tHobModuleControl::clearRecords() {
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.events.clear();
  s.log.clear();
  s.compares.clear();
}

void tHobModuleControl::setInitialized(bool ready) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().ready = ready;
}

void tHobModuleControl::setPlatformVersion(uint32_t version) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().version = version;
}

void tHobModuleControl::refuseRegistration(int32_t code) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().refusal = code;
}

const std::vector<tPackageEvent>& tHobModuleControl::packageEvents() { return state().events; }
const std::vector<tHobLogEntry>& tHobModuleControl::logEntries() { return state().log; }
const std::vector<tHobCompareCall>& tHobModuleControl::compareCalls() { return state().compares; }
const std::vector<_tLibModuleInfo*>& tHobModuleControl::registeredModules() { return state().modules; }
uint32_t tHobModuleControl::registrations() { return state().registrations; }
uint32_t tHobModuleControl::unregistrations() { return state().unregistrations; }

}  // namespace nPlatformHarness
