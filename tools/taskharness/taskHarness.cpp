/*
 * Turns script text or ready-made steps into calls on supervisors and settings records, and checks
 * what those calls leave behind. Control runs from runScript to run, which gives each action its
 * own status in runStep and passes expectations to checkExpectation. The two entry tables hold
 * every created object with the class record that must delete it, and each supervisor entry
 * remembers the furthest stage it reached, which is what teardown undoes. The last out block and
 * the reason text are shared by all steps and reset before each action. Settings must exist before
 * a supervisor can name them, and a supervisor before a step can use it.
 */
#include "taskHarness.h"

#include <algorithm>
#include <cstring>

#include "boundedNumber.h"
#include "externalForm.h"
#include "stream/streams.h"
#include "framework/parameterBlock.h"
#include "supervisors/tSupervisorFrame.h"
#include "support/status.h"

namespace nTaskHarness {

namespace {

constexpr const char* kFile = "taskharness";
constexpr size_t kMaxBlockValues = 64;

// Joins the three source parts with colons, as in "comp:taskharness:12". A status without an
// implementation object yields an empty string, which checkExpectation relies on to leave out its
// "from" part. Null component or file names become empty text, because building a std::string from
// a null pointer is undefined.
std::string sourceOf(const tStatus2& status) {
  const iStatus2Implementation* impl = status.getImplementation();
  if (impl == nullptr) return std::string();
  auto text = [](const char* s) { return s == nullptr ? std::string() : std::string(s); };
  return text(impl->getComponent()) + ":" + text(impl->getFile()) + ":" + std::to_string(impl->getLine());
}

// Splits at the first equals sign only, so "a=b=c" gives key "a" and value "b=c". An empty value
// is accepted, which lets "in=" stand for an empty block; an empty key is not. The outputs stay
// untouched on failure.
bool splitKeyValue(const std::string& word, std::string& key, std::string& value) {
  const size_t equals = word.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  key = word.substr(0, equals);
  value = word.substr(equals + 1);
  return true;
}

struct tNamedCode {
  const char* name;
  uint32_t code;
};
// parseControlCode looks here before it tries any other form, so a word in this table can't mean
// anything else. Matching is exact and case-sensitive.
constexpr tNamedCode kGenericCodes[] = {
    {"commit", tSupervisorStateTracker::kCommit}, {"start", tSupervisorStateTracker::kStart},
    {"stop", tSupervisorStateTracker::kStop},     {"uncommit", tSupervisorStateTracker::kUncommit},
    {"arm", tSupervisorStateTracker::kArm},       {"disarm", tSupervisorStateTracker::kDisarm},
};

}  // namespace

// ---- argument parsers

bool parseNumber(const std::string& text, uint64_t maximum, uint64_t& value) {
  return parseBounded(text, 0, maximum, value);
}

// Handles the sign itself and leaves the digits to parseNumber, so both signs share one set of
// digit rules. The value is written only on success.
bool parseSigned(const std::string& text, int64_t minimum, int64_t maximum, int64_t& value) {
  if (!text.empty() && text[0] == '-') {
    uint64_t magnitude = 0;
    // The magnitude of the minimum is built without negating it directly, since negating INT64_MIN
    // overflows. For INT16_MIN, -(-32768 + 1) + 1 gives 32768. With a minimum of zero or more the
    // limit is 0, so only "-0" gets through.
    const uint64_t limit = minimum < 0 ? static_cast<uint64_t>(-(minimum + 1)) + 1 : 0;
    if (!parseNumber(text.substr(1), limit, magnitude)) return false;
    // The same detour in reverse: a magnitude of 2^63 does not fit in int64_t, but 2^63 - 1 does,
    // and negating that and subtracting 1 lands on INT64_MIN. Zero is handled apart because
    // magnitude - 1 would wrap.
    value = magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
    return true;
  }
  uint64_t magnitude = 0;
  if (maximum < 0 || !parseNumber(text, static_cast<uint64_t>(maximum), magnitude)) return false;
  value = static_cast<int64_t>(magnitude);
  return true;
}

bool parseControlCode(const std::string& text, uint32_t& code) {
  for (const tNamedCode& named : kGenericCodes) {
    if (text == named.name) {
      code = named.code;
      return true;
    }
  }
  // Six characters are the two quotes and exactly four between them; any other quoted length falls
  // through to the number parser.
  if (text.size() == 6 && text.front() == '\'' && text.back() == '\'') {
    uint32_t value = 0;
    // The first character ends up in the highest byte: 'abcd' becomes 0x61626364. The cast to
    // uint8_t keeps a character above 0x7F from sign-extending over the bytes already shifted in.
    for (size_t i = 1; i < 5; ++i) value = (value << 8) | static_cast<uint8_t>(text[i]);
    code = value;
    return true;
  }
  uint64_t value = 0;
  if (!parseNumber(text, UINT32_MAX, value)) return false;
  code = static_cast<uint32_t>(value);
  return true;
}

bool parseGUID(const std::string& text, tGUID& guid) {
  std::string digits;
  for (char c : text) {
    // Separators are dropped wherever they stand, so their positions are not checked; only the
    // count of the remaining characters is.
    if (c == '-' || c == '{' || c == '}') continue;
    digits.push_back(c);
  }
  if (digits.size() != 32) return false;
  tGUID parsed;
  for (size_t w = 0; w < 4; ++w) {
    uint64_t word = 0;
    // Each group of eight digits gets a 0x prefix so that the bounded parser reads it as hex and
    // rejects stray characters. The first eight digits fill words[0]. The caller's guid is
    // assigned only after all four words have parsed.
    if (!parseNumber("0x" + digits.substr(w * 8, 8), UINT32_MAX, word)) return false;
    parsed.words[w] = static_cast<uint32_t>(word);
  }
  guid = parsed;
  return true;
}

// Builds the bytes in a local vector and moves them out at the end, so a list that fails halfway
// leaves the caller's bytes as they were and only sets the reason.
bool parseBlockValues(const std::string& text, std::vector<uint8_t>& bytes, std::string& why) {
  std::vector<uint8_t> parsed;
  size_t count = 0;
  size_t start = 0;
  // The test is <= so that an empty text or a trailing comma still yields one last, empty item.
  // That item has no colon and is refused, so "u8:1," is an error and not a one-value list.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    if (++count > kMaxBlockValues) {
      why = "more than " + std::to_string(kMaxBlockValues) + " values";
      return false;
    }
    const size_t colon = item.find(':');
    if (colon == std::string::npos) {
      why = "a value without its type: " + quoteOutside(item);
      return false;
    }
    const std::string type = item.substr(0, colon);
    const std::string number = item.substr(colon + 1);
    unsigned width = 0;
    uint64_t raw = 0;
    bool ok = false;
    if (type == "u8" || type == "u16" || type == "u32" || type == "u64") {
      width = type == "u8" ? 1 : type == "u16" ? 2 : type == "u32" ? 4 : 8;
      // Width 8 needs its own case because shifting a 64-bit value by 64 is undefined. For u16 the
      // formula gives (1 << 16) - 1 = 65535.
      const uint64_t maximum = width == 8 ? UINT64_MAX : (uint64_t{1} << (8 * width)) - 1;
      ok = parseNumber(number, maximum, raw);
    } else if (type == "i16" || type == "i32") {
      width = type == "i16" ? 2 : 4;
      int64_t signedValue = 0;
      ok = width == 2 ? parseSigned(number, INT16_MIN, INT16_MAX, signedValue)
                      : parseSigned(number, INT32_MIN, INT32_MAX, signedValue);
      // The conversion keeps the two's complement pattern, and the loop below takes just the low
      // bytes: i16:-2 becomes ...FFFE and is stored as FE FF.
      raw = static_cast<uint64_t>(signedValue);
    } else {
      why = "no value type " + quoteOutside(type);
      return false;
    }
    if (!ok) {
      why = "not a " + type + " value: " + quoteOutside(number);
      return false;
    }
    // Lowest byte first, independent of the host's byte order: u32:258 is stored as 02 01 00 00.
    // No padding goes between values, so the offsets in a block are the running sum of the widths.
    for (unsigned i = 0; i < width; ++i) parsed.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    if (end == text.size()) break;
  }
  bytes = std::move(parsed);
  return true;
}

// ---- the facade

void tRecordingActionStream::write(tSoftwareAction& action, tStatus2& status) {
  if (failed(status)) return;
  if (objectCast<tSoftwareActionForIsDoneEvent>(static_cast<tObject*>(&action)) != nullptr) ++_isDone;
}

void tRecordingActionStream::registerSource(uint32_t kind, tStatus2& status) {
  if (failed(status)) return;
  ++_sources[kind];
}

void tRecordingActionStream::unregisterSource(uint32_t kind, tStatus2& status) {
  if (failed(status)) return;
  // A source can be unregistered only as often as it was registered, so the count never drops
  // below zero and an unbalanced call shows up as a failed step.
  if (_sources[kind] == 0) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
    return;
  }
  --_sources[kind];
}

int32_t tRecordingActionStream::sources(uint32_t kind) const {
  auto it = _sources.find(kind);
  return it == _sources.end() ? 0 : it->second;
}

// A service that is not on offer gives null with the status unchanged, so the supervisor decides
// whether it can do without. The returned stream belongs to the facade and lives as long as the
// harness.
tObject* tTaskFacade::getService(tClassToken service, tStatus2& status) {
  if (failed(status) || !_offer) return nullptr;
  if (service == classTokenOf<iSoftwareActionStreamWritable>()) return &_actions;
  return nullptr;
}

// ---- the harness

tTaskHarness::tTaskHarness() {
  nPlatformHarness::setFrameworkResourcePool(&_pool);
  nPlatformHarness::setRoutingPool(&_routing);
}

// The order matters: supervisors are taken down while their settings, the facade and the pools
// still exist, then deleted before the settings they were initialized from. The pools are
// uninstalled last, before the members themselves are destroyed.
tTaskHarness::~tTaskHarness() {
  tStatus2 dropped;
  teardown(dropped);
  for (size_t i = _supervisors.size(); i-- > 0;) {
    int32_t code = 0;
    // Deletion goes through the class record that made the object and takes the tObject pointer,
    // not the interface pointer. The code is dropped because a destructor has nobody to report it
    // to.
    _supervisors[i].record->deleteInstance(_supervisors[i].object, code);
  }
  for (size_t i = _settings.size(); i-- > 0;) {
    int32_t code = 0;
    _settings[i].record->deleteInstance(_settings[i].object, code);
  }
  nPlatformHarness::setFrameworkResourcePool(nullptr);
  nPlatformHarness::setRoutingPool(nullptr);
}

void tTaskHarness::park(const iResourceIdentifier& identifier, iLeafResourcePool& leaf, tStatus2& status) {
  _pool.addResource(identifier, &leaf, status);
}

// The pointer leads into a vector and holds only until the next settings record is created, which
// may move the entries. Steps look entries up afresh and do not keep them.
tTaskHarness::tSettingsEntry* tTaskHarness::settingsEntry(const std::string& name) {
  for (tSettingsEntry& entry : _settings)
    if (entry.name == name) return &entry;
  return nullptr;
}

tTaskHarness::tSupervisorEntry* tTaskHarness::supervisorEntry(const std::string& name) {
  for (tSupervisorEntry& entry : _supervisors)
    if (entry.name == name) return &entry;
  return nullptr;
}

iPrimitiveSettings* tTaskHarness::findSettings(const std::string& name) const {
  for (const tSettingsEntry& entry : _settings)
    if (entry.name == name) return entry.settings;
  return nullptr;
}

iPrimitiveSupervisor* tTaskHarness::findSupervisor(const std::string& name) const {
  for (const tSupervisorEntry& entry : _supervisors)
    if (entry.name == name) return entry.supervisor;
  return nullptr;
}

uint32_t tTaskHarness::runtimeIDOf(const std::string& name) const {
  for (const tSupervisorEntry& entry : _supervisors)
    if (entry.name == name) return entry.runtimeID;
  return nVQWEG100::kNoRuntimePrimitiveID;
}

// Supervisors call this through the map they receive in link. An unknown id gives null without an
// error in the status, leaving the caller to judge it.
iPrimitiveSupervisor* tTaskHarness::getSupervisor(uint32_t runtimeID, tStatus2& status) {
  if (failed(status)) return nullptr;
  for (const tSupervisorEntry& entry : _supervisors)
    if (entry.runtimeID == runtimeID) return entry.supervisor;
  return nullptr;
}

// Adding a second configurer for the same class replaces the first, unlike addStepKind, which
// refuses a repeated verb.
void tTaskHarness::addConfigurer(const std::string& className, tConfigurer configurer) {
  _configurers[className] = std::move(configurer);
}

namespace {

// An object of the class by name, and the face of the kind asked for.
template <class tFace>
tFace* makeByName(const std::string& className, const tClass*& record, tObject*& object, tStatus2& status) {
  // The object stays owned here until its face is confirmed; only then are record and object
  // handed out, so on failure the caller has nothing to delete.
  int32_t code = 0;
  tClass* found = tClass::forName(className.c_str(), code);
  tObject* made = found == nullptr ? nullptr : found->newInstance(code);
  if (made == nullptr) {
    // A null object does not have to come with a negative code, so a code of zero or above is
    // replaced by an error. Without that the caller would get null together with a successful
    // status.
    setStatus(status, code < 0 ? code : kErrOutOfMemory, kFile, __LINE__);
    return nullptr;
  }
  tFace* face = objectCast<tFace>(made);
  if (face == nullptr) {
    // The result of the deletion goes into a separate variable so that the status reports the
    // wrong class and not what the cleanup returned.
    int32_t dropped = 0;
    found->deleteInstance(made, dropped);
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return nullptr;
  }
  record = found;
  object = made;
  return face;
}

}  // namespace

iPrimitiveSettings* tTaskHarness::createSettings(const std::string& name, const std::string& className,
                                                 tStatus2& status) {
  if (failed(status)) return nullptr;
  // Settings and supervisors share one set of names, so a name in a script refers to one object
  // only.
  if (name.empty() || settingsEntry(name) != nullptr || supervisorEntry(name) != nullptr) {
    setStatus(status, kErrInvalidArgument, kFile, __LINE__);
    _why = "the name " + quoteOutside(name) + " is taken";
    return nullptr;
  }
  const tClass* record = nullptr;
  tObject* object = nullptr;
  iPrimitiveSettings* settings = makeByName<iPrimitiveSettings>(className, record, object, status);
  if (settings == nullptr) {
    _why = "no settings class " + quoteOutside(className);
    return nullptr;
  }
  _settings.push_back(tSettingsEntry{name, record, object, settings});
  return settings;
}

iPrimitiveSupervisor* tTaskHarness::createSupervisor(const std::string& name, const std::string& className,
                                                     const std::string& settingsName, tStatus2& status,
                                                     uint32_t runtimeID) {
  if (failed(status)) return nullptr;
  if (name.empty() || settingsEntry(name) != nullptr || supervisorEntry(name) != nullptr) {
    setStatus(status, kErrInvalidArgument, kFile, __LINE__);
    _why = "the name " + quoteOutside(name) + " is taken";
    return nullptr;
  }
  // The settings are checked now but stored by name, not by pointer, because the settings vector
  // may move its entries as it grows. They are looked up again at initialization.
  if (settingsEntry(settingsName) == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    _why = "no settings " + quoteOutside(settingsName);
    return nullptr;
  }
  // Zero asks for an automatic id. The loop restarts its scan after each clash: with 1 and 2 taken
  // and the counter at 1, it moves to 2, then 3, hands out 3 and leaves the counter at 4. An id is
  // used up even if the object then can't be made.
  if (runtimeID == 0) {
    for (bool taken = true; taken;) {
      taken = false;
      for (const tSupervisorEntry& entry : _supervisors)
        if (entry.runtimeID == _nextRuntimeID) taken = true;
      if (taken) ++_nextRuntimeID;
    }
    runtimeID = _nextRuntimeID++;
  } else {
    for (const tSupervisorEntry& entry : _supervisors) {
      if (entry.runtimeID == runtimeID) {
        setStatus(status, kErrInvalidArgument, kFile, __LINE__);
        _why = "runtime id " + std::to_string(runtimeID) + " is taken";
        return nullptr;
      }
    }
  }
  // This value is what runtimeIDOf returns for an unknown name, so a supervisor holding it could
  // not be told from a missing one. The test stands after both branches to cover automatic and
  // given ids alike.
  if (runtimeID == nVQWEG100::kNoRuntimePrimitiveID) {
    setStatus(status, kErrInvalidArgument, kFile, __LINE__);
    _why = "runtime id 0xFFFFFFFF names no supervisor";
    return nullptr;
  }
  const tClass* record = nullptr;
  tObject* object = nullptr;
  iPrimitiveSupervisor* supervisor = makeByName<iPrimitiveSupervisor>(className, record, object, status);
  if (supervisor == nullptr) {
    _why = "no supervisor class " + quoteOutside(className);
    return nullptr;
  }
  _supervisors.push_back(
      tSupervisorEntry{name, record, object, supervisor, settingsName, runtimeID, tReached::kCreated});
  return supervisor;
}

// ---- running steps

void tTaskHarness::refuse(tStatus2& status, int32_t code, const tStep& step, const std::string& why) {
  setStatus(status, code, kFile, step.line);
  _why = (step.line != 0 ? "line " + std::to_string(step.line) + ": " : std::string()) + step.verb + ": " + why;
}

void tTaskHarness::stepInitialize(tSupervisorEntry& entry, const tSettingsEntry& settings, tStatus2& status) {
  // The id is written just before every initialize because several supervisors may share one
  // settings record; an id stamped earlier could belong to another of them.
  settings.settings->setRuntimePrimitiveID(entry.runtimeID);
  entry.supervisor->initialize(*settings.settings, &_facade, status);
  if (!failed(status)) entry.reached = tReached::kInitialized;
}

// Upward steps raise the stage only on success. Downward steps lower it even when the call fails,
// so teardown does not repeat them, and the comparisons keep an early downward step from raising
// it. The cancel verbs leave the stage alone.
void tTaskHarness::stepLifecycle(tSupervisorEntry& entry, const std::string& verb, tStatus2& status) {
  iPrimitiveSupervisor& s = *entry.supervisor;
  if (verb == "link") {
    s.link(*this, status);
    if (!failed(status)) entry.reached = tReached::kLinked;
  } else if (verb == "reserve" || verb == "reserveResource") {
    s.reserveResource(status);
    if (!failed(status)) entry.reached = tReached::kReserved;
  } else if (verb == "linkResource") {
    s.linkResource(status);
    if (!failed(status)) entry.reached = tReached::kResourceLinked;
  } else if (verb == "unlinkResource") {
    s.unlinkResource(status);
    if (entry.reached > tReached::kReserved) entry.reached = tReached::kReserved;
  } else if (verb == "release" || verb == "releaseResource") {
    s.releaseResource(status);
    if (entry.reached > tReached::kLinked) entry.reached = tReached::kLinked;
  } else if (verb == "unlink") {
    s.unlink(status);
    if (entry.reached > tReached::kInitialized) entry.reached = tReached::kInitialized;
  } else if (verb == "requestCancel") {
    s.requestCancel(status);
  } else if (verb == "commitCancel") {
    s.commitCancel(status);
  }
}

void tTaskHarness::teardown(tStatus2& status) {
  using tStepOf = void (*)(iPrimitiveSupervisor&, tStatus2&);
  // A row applies to supervisors at stage `from` or beyond and leaves them at `after`. The
  // commitCancel row keeps the stage, so the unlinkResource row still finds the same supervisors.
  struct tDown {
    tReached from;
    tReached after;
    tStepOf step;
  };
  static const tDown kDown[] = {
      {tReached::kResourceLinked, tReached::kResourceLinked,
       [](iPrimitiveSupervisor& s, tStatus2& st) { s.commitCancel(st); }},
      {tReached::kResourceLinked, tReached::kReserved,
       [](iPrimitiveSupervisor& s, tStatus2& st) { s.unlinkResource(st); }},
      {tReached::kReserved, tReached::kLinked, [](iPrimitiveSupervisor& s, tStatus2& st) { s.releaseResource(st); }},
      {tReached::kLinked, tReached::kInitialized, [](iPrimitiveSupervisor& s, tStatus2& st) { s.unlink(st); }},
  };
  // Each row finishes for all supervisors before the next begins, so none is unlinked while
  // another still holds resources. With A resource-linked and B only linked, A gets all four calls
  // and B just the unlink.
  for (const tDown& down : kDown) {
    for (size_t i = _supervisors.size(); i-- > 0;) {
      tSupervisorEntry& entry = _supervisors[i];
      if (entry.reached < down.from) continue;
      // The call gets a status of its own, so an earlier error does not make the supervisor skip
      // its cleanup. The stage is lowered whatever the call reports, which makes a second teardown
      // do nothing.
      tScratchStatus scratch(status);
      down.step(*entry.supervisor, scratch);
      entry.reached = down.after;
    }
  }
}

// Expects a status without an error, as run provides. The lookup helpers below report their own
// refusal, so after a null or false result a branch only has to return.
void tTaskHarness::runStep(const tStep& step, tStatus2& status) {
  const std::vector<std::string>& a = step.arguments;
  const std::string& verb = step.verb;
  auto supervisorArgument = [&](size_t index) -> tSupervisorEntry* {
    if (a.size() <= index) {
      refuse(status, kErrInvalidArgument, step, "names no supervisor");
      return nullptr;
    }
    tSupervisorEntry* entry = supervisorEntry(a[index]);
    if (entry == nullptr) refuse(status, kErrMissingObject, step, "no supervisor " + quoteOutside(a[index]));
    return entry;
  };
  auto settingsArgument = [&](const std::string& name) -> tSettingsEntry* {
    tSettingsEntry* entry = settingsEntry(name);
    if (entry == nullptr) refuse(status, kErrMissingObject, step, "no settings " + quoteOutside(name));
    return entry;
  };
  auto argumentCount = [&](size_t least, size_t most) {
    if (a.size() >= least && a.size() <= most) return true;
    refuse(status, kErrInvalidArgument, step,
           "takes " + std::to_string(least) + " to " + std::to_string(most) + " arguments, not " +
               std::to_string(a.size()));
    return false;
  };

  if (verb == "settings") {
    if (!argumentCount(2, 2)) return;
    if (createSettings(a[0], a[1], status) == nullptr) _why = step.verb + ": " + _why;
  } else if (verb == "supervisor") {
    if (!argumentCount(3, 4)) return;
    uint64_t id = 0;
    if (a.size() == 4) {
      std::string key, value;
      // id=0 is refused here because createSupervisor takes 0 as a request for an automatic id.
      if (!splitKeyValue(a[3], key, value) || key != "id" || !parseNumber(value, UINT32_MAX, id) || id == 0) {
        refuse(status, kErrInvalidArgument, step,
               "takes id=ID, " + numberRefusal(1, UINT32_MAX, quoteOutside(key == "id" ? value : a[3])));
        return;
      }
    }
    if (createSupervisor(a[0], a[1], a[2], status, static_cast<uint32_t>(id)) == nullptr) _why = verb + ": " + _why;
  } else if (verb == "set") {
    if (!argumentCount(1, 15)) return;
    tSettingsEntry* entry = settingsArgument(a[0]);
    if (entry == nullptr) return;
    // The lookup uses the name the class record reports, so addConfigurer must have been given
    // that same name.
    auto configurer = _configurers.find(entry->record->getName());
    if (configurer == _configurers.end()) {
      refuse(status, kErrUnsupported, step, std::string("no configurer for ") + entry->record->getName());
      return;
    }
    tSettingValues values;
    for (size_t i = 1; i < a.size(); ++i) {
      std::string key, value;
      if (!splitKeyValue(a[i], key, value)) {
        refuse(status, kErrInvalidArgument, step, "not KEY=VALUE: " + quoteOutside(a[i]));
        return;
      }
      // "@ai" turns into the decimal id of supervisor ai, say "3", so a script can link
      // supervisors without knowing automatic ids. The supervisor must therefore be created before
      // this step.
      if (!value.empty() && value[0] == '@') {
        const uint32_t id = runtimeIDOf(value.substr(1));
        if (id == nVQWEG100::kNoRuntimePrimitiveID) {
          refuse(status, kErrMissingObject, step, "no supervisor " + quoteOutside(value.substr(1)));
          return;
        }
        value = std::to_string(id);
      }
      // Order and repeated keys are kept; what a repeated key means is up to the configurer.
      values.emplace_back(key, value);
    }
    configurer->second(*entry->object, values, status);
    if (failed(status) && _why.empty()) _why = verb + ": the configurer refused the values";
  } else if (verb == "form") {
    if (!argumentCount(2, 2)) return;
    tSettingsEntry* entry = settingsArgument(a[0]);
    if (entry == nullptr) return;
    const std::string& hex = a[1];
    std::vector<uint8_t> bytes;
    // An odd length is ruled out first, so every substr below yields two digits. "0a1F" gives the
    // bytes 0A and 1F. The loop stops at the first bad pair, and the bytes are then discarded.
    bool hexOk = hex.size() % 2 == 0;
    for (size_t i = 0; hexOk && i < hex.size(); i += 2) {
      uint64_t byte = 0;
      hexOk = parseNumber("0x" + hex.substr(i, 2), 0xFF, byte);
      bytes.push_back(static_cast<uint8_t>(byte));
    }
    if (!hexOk) {
      refuse(status, kErrInvalidArgument, step, "not hex bytes: " + quoteOutside(hex));
      return;
    }
    tByteFormReader reader(bytes);
    int32_t code = 0;
    entry->settings->readExternal(reader, code);
    // Bytes left over after a successful read count as an error, so a form longer than the record
    // is not taken as a match.
    if (code >= 0 && reader.bytesLeft() != 0) code = kErrValueTooLarge;
    if (code != 0) refuse(status, code, step, "the form was refused");
  } else if (verb == "initialize" || verb == "deploy") {
    if (!argumentCount(1, 2)) return;
    tSupervisorEntry* entry = supervisorArgument(0);
    if (entry == nullptr) return;
    // A second argument replaces the settings for this call only; the entry keeps its own settings
    // name, which setup goes by.
    tSettingsEntry* settings = settingsArgument(a.size() == 2 ? a[1] : entry->settingsName);
    if (settings == nullptr) return;
    if (verb == "initialize") {
      stepInitialize(*entry, *settings, status);
    } else {
      // deploy does not change the recorded stage, so teardown makes no calls on account of it.
      settings->settings->setRuntimePrimitiveID(entry->runtimeID);
      entry->supervisor->deploy(*settings->settings, status);
    }
  } else if (verb == "link" || verb == "reserve" || verb == "reserveResource" || verb == "linkResource" ||
             verb == "unlinkResource" || verb == "release" || verb == "releaseResource" || verb == "unlink" ||
             verb == "requestCancel" || verb == "commitCancel") {
    if (!argumentCount(1, 1)) return;
    tSupervisorEntry* entry = supervisorArgument(0);
    if (entry == nullptr) return;
    stepLifecycle(*entry, verb, status);
  } else if (verb == "control") {
    if (!argumentCount(2, 4)) return;
    tSupervisorEntry* entry = supervisorArgument(0);
    if (entry == nullptr) return;
    uint32_t code = 0;
    if (!parseControlCode(a[1], code)) {
      refuse(status, kErrInvalidArgument, step, "not a control code: " + quoteOutside(a[1]));
      return;
    }
    tControlParameterBlock in;
    tControlParameterBlock out;
    bool hasIn = false;
    bool hasOut = false;
    for (size_t i = 2; i < a.size(); ++i) {
      std::string key, value;
      if (!splitKeyValue(a[i], key, value)) {
        refuse(status, kErrInvalidArgument, step, "not KEY=VALUE: " + quoteOutside(a[i]));
        return;
      }
      // A repeated in= or out= fails its flag test and ends in the refusal below, so a later value
      // never silently replaces an earlier one.
      if (key == "in" && !hasIn) {
        std::vector<uint8_t> bytes;
        std::string why;
        // "in=" skips the parser, which would refuse an empty list, and passes an empty block.
        // Leaving in= out altogether passes a null pointer, so a script can test both cases.
        if (!value.empty() && !parseBlockValues(value, bytes, why)) {
          refuse(status, kErrInvalidArgument, step, why);
          return;
        }
        if (!in.assign(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
          refuse(status, kErrOutOfMemory, step, "no memory for the in block");
          return;
        }
        hasIn = true;
      } else if (key == "out" && !hasOut) {
        uint64_t size = 0;
        if (!parseNumber(value, tControlParameterBlock::kMaxSize, size)) {
          refuse(status, kErrValueTooLarge, step,
                 "not an out-block size, " + numberRefusal(0, tControlParameterBlock::kMaxSize, quoteOutside(value)));
          return;
        }
        if (!out.resize(static_cast<uint32_t>(size))) {
          refuse(status, kErrOutOfMemory, step, "no memory for the out block");
          return;
        }
        hasOut = true;
      } else {
        refuse(status, kErrInvalidArgument, step, "not in= or out= (once each): " + quoteOutside(a[i]));
        return;
      }
    }
    entry->supervisor->control(code, hasIn ? &in : nullptr, hasOut ? &out : nullptr, status);
    // Copied even when control failed, so expectOut can look at a partly filled block. Only the
    // bytes up to the write position count, not the size asked for in out=.
    if (hasOut) _lastOut.assign(out.getData(), out.getData() + out.writePosition());
  } else if (verb == "setup") {
    if (!argumentCount(0, 0)) return;
    for (tSupervisorEntry& entry : _supervisors) {
      tSettingsEntry* settings = settingsArgument(entry.settingsName);
      if (settings == nullptr) return;
      stepInitialize(entry, *settings, status);
      if (failed(status)) return;
    }
    // Each phase covers every supervisor before the next starts, so when one links, the others it
    // may look up in the map are already initialized. The first failure stops setup, and the
    // recorded stages tell teardown how far each one got.
    for (const char* phase : {"link", "reserve", "linkResource"}) {
      for (tSupervisorEntry& entry : _supervisors) {
        stepLifecycle(entry, phase, status);
        if (failed(status)) return;
      }
    }
  } else if (verb == "teardown") {
    if (!argumentCount(0, 0)) return;
    teardown(status);
  } else if (auto kind = _kinds.find(verb); kind != _kinds.end()) {
    kind->second(step, _lastOut, status);
  } else {
    refuse(status, kErrInvalidArgument, step, "no such verb");
  }
}

// Keep this list in step with the branches of runStep and the expectations in run. addStepKind
// relies on it to refuse a verb whose built-in branch would be tried first, leaving the added kind
// unreachable.
const std::vector<std::string>& tTaskHarness::ownVerbs() {
  static const std::vector<std::string> verbs = {
      "settings",    "supervisor",    "set",           "form",        "initialize", "deploy",
      "link",        "reserve",       "reserveResource", "linkResource", "unlinkResource", "release",
      "releaseResource", "unlink",    "requestCancel", "commitCancel", "control",    "setup",
      "teardown",    "expect",        "expectState",   "expectOut",   "expectReserved"};
  return verbs;
}

bool tTaskHarness::knowsVerb(const std::string& verb) const {
  const std::vector<std::string>& own = ownVerbs();
  return std::find(own.begin(), own.end(), verb) != own.end() || _kinds.count(verb) != 0;
}

bool tTaskHarness::addStepKind(const std::string& verb, tStepKind kind) {
  if (knowsVerb(verb) || !kind) return false;
  _kinds.emplace(verb, std::move(kind));
  return true;
}

// Whatever is not one of the first three verbs is treated as expectReserved, so run must pass
// expectations only. A malformed expectation fails just like one that does not hold.
bool tTaskHarness::checkExpectation(const tStep& step, const tStepResult* last, std::string& why) {
  const std::vector<std::string>& a = step.arguments;
  if (step.verb == "expect") {
    int64_t code = 0;
    if (a.size() != 1 || !parseSigned(a[0], INT32_MIN, INT32_MAX, code)) {
      why = "takes one status code";
      return false;
    }
    if (last == nullptr) {
      why = "follows no step";
      return false;
    }
    if (last->code != code) {
      why = "the step before (" + last->verb + ") ended with " + std::to_string(last->code) + ", not " +
            std::to_string(code) + (last->source.empty() ? "" : " (from " + last->source + ")");
      return false;
    }
    return true;
  }
  if (step.verb == "expectState") {
    uint64_t state = 0;
    // The entry is looked up only with exactly two arguments, and a null entry ends the next
    // condition before a[1] is read.
    tSupervisorEntry* entry = a.size() == 2 ? supervisorEntry(a[0]) : nullptr;
    if (entry == nullptr || !parseNumber(a[1], UINT32_MAX, state)) {
      why = "takes a supervisor and a state";
      return false;
    }
    // The frame's core over each of the supervisor interfaces it is built for.
    const tSupervisorStateTracker* tracker = nullptr;
    if (const auto* plain = objectCast<nVQTESSL100::tSupervisorCore>(entry->object)) {
      tracker = &plain->getTracker();
    } else if (const auto* in = objectCast<nVQTESSL100::tSupervisorCoreOf<iInputStreamPrimitiveSupervisor>>(
                   entry->object)) {
      tracker = &in->getTracker();
    } else if (const auto* out = objectCast<nVQTESSL100::tSupervisorCoreOf<iOutputStreamPrimitiveSupervisor>>(
                   entry->object)) {
      tracker = &out->getTracker();
    }
    if (tracker == nullptr) {
      why = quoteOutside(a[0]) + " has no state tracker the harness can read";
      return false;
    }
    if (tracker->getState() != state) {
      why = a[0] + " is in state " + std::to_string(tracker->getState()) + ", not " + std::to_string(state);
      return false;
    }
    return true;
  }
  if (step.verb == "expectOut") {
    std::vector<uint8_t> bytes;
    // Without an argument the expected list stays empty, so a bare expectOut checks that nothing
    // was written. "expectOut u16:258" holds only for exactly the two bytes 02 01.
    if (a.size() > 1 || (a.size() == 1 && !parseBlockValues(a[0], bytes, why))) {
      if (why.empty()) why = "takes one value list";
      return false;
    }
    if (bytes != _lastOut) {
      why = "the out block holds " + std::to_string(_lastOut.size()) + " bytes other than expected";
      return false;
    }
    return true;
  }
  // expectReserved
  uint64_t count = 0;
  if (a.size() != 1 || !parseNumber(a[0], UINT32_MAX, count)) {
    why = "takes one count";
    return false;
  }
  if (_pool.reservationCount() != count) {
    why = std::to_string(_pool.reservationCount()) + " reservations are held, not " + std::to_string(count);
    return false;
  }
  return true;
}

// Results are added to those of earlier runs, but `last` starts at null, so an expect at the head
// of a list can't refer to a step from a previous run.
bool tTaskHarness::run(const std::vector<tStep>& steps, tStatus2& status) {
  if (failed(status)) return false;
  _why.clear();
  const tStepResult* last = nullptr;
  bool pendingFailure = false;
  tStatus2 pending;
  for (const tStep& step : steps) {
    const bool expectation = step.verb == "expect" || step.verb == "expectState" || step.verb == "expectOut" ||
                             step.verb == "expectReserved";
    // After a failed step only `expect CODE` looks: any other expectation
    // would report its own mismatch in place of the failure.
    if (pendingFailure && step.verb != "expect") break;
    if (expectation) {
      std::string why;
      // An expectation that fails ends the run at once, with its own refusal in the caller's
      // status. For an unmatched expect, the reason text still names the code and source the step
      // really ended with.
      if (!checkExpectation(step, last, why)) {
        refuse(status, kErrInvalidArgument, step, why);
        return false;
      }
      if (step.verb == "expect") pendingFailure = false;
      if (_observer) {
        // The observer gets a temporary result that is not recorded, and `last` stays put, so
        // several expectations in a row all look at the same action.
        tStepResult held;
        held.verb = step.verb;
        held.line = step.line;
        _observer(step, held);
      }
      continue;
    }
    // Each action starts with a new status. Otherwise an expected failure would stay in it, and
    // later calls that return early on a failed status would do nothing.
    tStatus2 stepStatus;
    _lastOut.clear();
    _why.clear();
    runStep(step, stepStatus);
    tStepResult result;
    result.verb = step.verb;
    result.line = step.line;
    result.code = stepStatus.getCode();
    result.source = sourceOf(stepStatus);
    result.out = _lastOut;
    _results.push_back(std::move(result));
    // Taken again after every push, because growth of the vector may move the earlier results.
    last = &_results.back();
    if (_observer) _observer(step, *last);
    if (failed(stepStatus)) {
      // The failure is held back, not reported, since the next step may be an expect that matches
      // it. In that case it never reaches the caller's status.
      pendingFailure = true;
      pending.clear();
      pending._assign(stepStatus);
      if (_why.empty()) _why = "line " + std::to_string(step.line) + ": " + step.verb + " failed";
    } else {
      _why.clear();
    }
  }
  // Reached with a failure still open when the list ended or when the next step was not an expect.
  if (pendingFailure) {
    mergeStatus(status, pending);
    return false;
  }
  // A failure that was expected may have left its reason text behind; a successful run must not
  // show it.
  _why.clear();
  return true;
}

bool tTaskHarness::runScript(std::string_view script, tStatus2& status) {
  if (failed(status)) return false;
  std::vector<tStep> steps;
  tScriptError error;
  // The whole script is parsed before anything runs, so a syntax error on the last line leaves the
  // objects untouched. The status carries the script line of the error.
  if (parseTaskScript(script, steps, error) != 0) {
    setStatus(status, error.code, kFile, error.line);
    _why = "line " + std::to_string(error.line) + ": " + error.message;
    return false;
  }
  return run(steps, status);
}

}  // namespace nTaskHarness
