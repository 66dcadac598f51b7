// The task harness: plays the driver framework for one task. It creates
// settings records and supervisors by class name, gives the supervisors
// runtime primitive ids, offers them a runtime facade (with a software-
// action stream) and a supervisor map, runs its own resource pool as the
// framework's for its lifetime (where a caller parks primitives in leaf
// pools as a board driver would), and runs a task as a list of steps.
//
// Steps (verb and arguments; names are the script's own):
//   settings NAME CLASS                 create a settings record by class name
//   supervisor NAME CLASS SETTINGS [id=N]   create a supervisor; its runtime id is N or the next free one
//   set SETTINGS KEY=VALUE...           hand the values to the configurer of the record's class
//                                       (a value @SUP stands for SUP's runtime id)
//   form SETTINGS HEX                   read the record from its external form
//   initialize SUP [SETTINGS]   deploy SUP [SETTINGS]
//   link SUP   reserve SUP   linkResource SUP   unlinkResource SUP   release SUP   unlink SUP
//   control SUP CODE [in=TYPE:VALUE,...] [out=BYTES]
//                                       CODE: a number, 'abcd', or commit start stop uncommit arm disarm;
//                                       TYPE: u8 u16 i16 u32 i32 u64
//   requestCancel SUP   commitCancel SUP
//   setup                               initialize, link, reserve, linkResource: each over every supervisor
//   teardown                            what the framework does at the end of a task, newest first
//   expect CODE                         the step before ended with this status code (0: success)
//   expectState SUP STATE   expectOut TYPE:VALUE,...   expectReserved COUNT
// A step that fails stops the run unless the next step expects its code.
// A user of the harness adds step kinds of its own (addStepKind): they run
// in the same list, and `expect` and `expectOut` look at them as at any
// other step.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/iPrimitiveSupervisor.h"
#include "framework/runtime.h"
#include "framework/tPrimitiveSettings.h"
#include "framework/tResourcePool.h"
#include "objects/tClass.h"
#include "routing/terminalPool.h"
#include "status/tStatus2.h"
#include "stepScript.h"

namespace nTaskHarness {

// What one step ended with.
struct tStepResult {
  std::string verb;
  uint32_t line = 0;
  int32_t code = 0;
  std::string source;        // "component:file:line" of the status, empty on success
  std::vector<uint8_t> out;  // what a control call wrote into its out block
};

// The key=value words of a `set` step, in order.
using tSettingValues = std::vector<std::pair<std::string, std::string>>;
using tConfigurer = std::function<void(tObject& settings, const tSettingValues& values, tStatus2& status)>;
// An added step kind: runs the step; what it reports goes into the status,
// and an out block it fills goes into `out` (for expectOut).
using tStepKind = std::function<void(const tStep& step, std::vector<uint8_t>& out, tStatus2& status)>;

// The software-action stream the facade offers: it records what it is told.
class tRecordingActionStream : public iSoftwareActionStreamWritable {
 public:
  void write(tSoftwareAction& action, tStatus2& status) override;
  void registerSource(uint32_t kind, tStatus2& status) override;
  void unregisterSource(uint32_t kind, tStatus2& status) override;

  uint32_t isDoneEvents() const { return _isDone; }
  int32_t sources(uint32_t kind) const;

 private:
  uint32_t _isDone = 0;
  std::map<uint32_t, int32_t> _sources;
};

class tTaskFacade : public iRuntimeFacade {
 public:
  tObject* getService(tClassToken service, tStatus2& status) override;
  tRecordingActionStream& actions() { return _actions; }
  // A facade that offers no service, as some tasks are.
  void offerServices(bool offer) { _offer = offer; }

 private:
  tRecordingActionStream _actions;
  bool _offer = true;
};

class tTaskHarness final : private iPrimitiveSupervisorMap {
 public:
  // Installs the harness's resource pool as the framework's, and its
  // terminal pool as the routing module's.
  tTaskHarness();
  // Tears the task down (dropping what that reports), deletes the
  // supervisors newest first and then the settings through their classes,
  // and takes the resource pool away again. Parked leaf pools must outlive
  // the harness.
  ~tTaskHarness();
  tTaskHarness(const tTaskHarness&) = delete;
  tTaskHarness& operator=(const tTaskHarness&) = delete;

  tResourcePool& pool() { return _pool; }
  // The terminals the task took out of routing.
  tPoolOfRoutingPools& routing() { return _routing; }
  tTaskFacade& facade() { return _facade; }
  iPrimitiveSupervisorMap& supervisorMap() { return *this; }

  // What a board driver does: park a leaf pool under an identifier.
  void park(const iResourceIdentifier& identifier, iLeafResourcePool& leaf, tStatus2& status);

  // Objects by class name. Null with the status set when the class is
  // unknown, is not of the kind, or cannot be made; a name already used,
  // kErrInvalidArgument.
  iPrimitiveSettings* createSettings(const std::string& name, const std::string& className, tStatus2& status);
  iPrimitiveSupervisor* createSupervisor(const std::string& name, const std::string& className,
                                         const std::string& settingsName, tStatus2& status, uint32_t runtimeID = 0);
  iPrimitiveSettings* findSettings(const std::string& name) const;
  iPrimitiveSupervisor* findSupervisor(const std::string& name) const;
  // kNoRuntimePrimitiveID for an unknown name.
  uint32_t runtimeIDOf(const std::string& supervisorName) const;

  void addConfigurer(const std::string& className, tConfigurer configurer);
  // A verb the harness does not have itself; false (nothing added) for one
  // it has or one already added.
  bool addStepKind(const std::string& verb, tStepKind kind);
  // The harness's own verbs, expectations included.
  static const std::vector<std::string>& ownVerbs();
  // Told of every step run() takes, as it ends: the step and its result (an
  // expectation that holds: code 0).
  void setStepObserver(std::function<void(const tStep& step, const tStepResult& result)> observer) {
    _observer = std::move(observer);
  }
  bool knowsVerb(const std::string& verb) const;
  // For an added step kind: reports `code` with the harness's source and
  // the step's line, and says why.
  void refuseStep(tStatus2& status, int32_t code, const tStep& step, const std::string& why) {
    refuse(status, code, step, why);
  }

  // Runs the steps in order (see above). False, with the failing step's
  // status merged into the caller's, when a step failed unexpectedly or an
  // expectation did not hold; `why()` then says which.
  bool run(const std::vector<tStep>& steps, tStatus2& status);
  // Parses a script with the line parser and runs it.
  bool runScript(std::string_view script, tStatus2& status);

  // The framework's end of a task: cancel and take down, newest first,
  // each step for the supervisors that reached it, each with a status of
  // its own merged into the caller's (the first error wins).
  void teardown(tStatus2& status);

  const std::vector<tStepResult>& results() const { return _results; }
  const std::string& why() const { return _why; }

 private:
  struct tSettingsEntry {
    std::string name;
    const tClass* record;
    tObject* object;
    iPrimitiveSettings* settings;
  };
  enum class tReached : uint8_t { kCreated, kInitialized, kLinked, kReserved, kResourceLinked };
  struct tSupervisorEntry {
    std::string name;
    const tClass* record;
    tObject* object;
    iPrimitiveSupervisor* supervisor;
    std::string settingsName;
    uint32_t runtimeID;
    tReached reached;
  };

  iPrimitiveSupervisor* getSupervisor(uint32_t runtimeID, tStatus2& status) override;

  tSettingsEntry* settingsEntry(const std::string& name);
  tSupervisorEntry* supervisorEntry(const std::string& name);
  // Runs one step that is not an expectation; the result is recorded.
  void runStep(const tStep& step, tStatus2& status);
  bool checkExpectation(const tStep& step, const tStepResult* last, std::string& why);
  void refuse(tStatus2& status, int32_t code, const tStep& step, const std::string& why);

  void stepInitialize(tSupervisorEntry& entry, const tSettingsEntry& settings, tStatus2& status);
  void stepLifecycle(tSupervisorEntry& entry, const std::string& verb, tStatus2& status);

  tResourcePool _pool;
  tPoolOfRoutingPools _routing;
  tTaskFacade _facade;
  std::vector<tSettingsEntry> _settings;
  std::vector<tSupervisorEntry> _supervisors;
  std::map<std::string, tConfigurer> _configurers;
  std::map<std::string, tStepKind> _kinds;
  std::function<void(const tStep& step, const tStepResult& result)> _observer;
  std::vector<tStepResult> _results;
  std::vector<uint8_t> _lastOut;
  std::string _why;
  uint32_t _nextRuntimeID = 1;
};

// Parsers for step arguments (outside input: every value range-checked).
// parseNumber is the one bounded parser (boundedNumber.h) from 0.
bool parseNumber(const std::string& text, uint64_t maximum, uint64_t& value);
bool parseSigned(const std::string& text, int64_t minimum, int64_t maximum, int64_t& value);
// Decimal, 0x hex, a quoted four-character code ('hhom'), or a generic
// code's name.
bool parseControlCode(const std::string& text, uint32_t& code);
// 32 hex digits (dashes and braces ignored), word by word.
bool parseGUID(const std::string& text, tGUID& guid);
// TYPE:VALUE,... into little-endian bytes, as the framework's blocks hold
// them; at most 64 values.
bool parseBlockValues(const std::string& text, std::vector<uint8_t>& bytes, std::string& why);

}  // namespace nTaskHarness
