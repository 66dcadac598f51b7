/*
 * Checks a task script as a whole before it is handed over, using a table of the host's own step
 * kinds. The text, read from a size-capped file or given directly, is first split into steps by
 * the task harness's parser. Each verb is then looked up in the host's table and, if it is not
 * there, among the harness's own verbs. A host step must also match its row's argument count and
 * settings, while a harness step is checked here by verb alone. The first refusal ends the parse,
 * and the caller's script is filled only once every step has passed.
 */
#include "taskScript.h"

#include "boundedRead.h"
#include "support/statusCodes.h"
#include "taskHarness.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "taskScript";

// The host's step kinds. A new kind is one row here and one handler in the
// runner.
constexpr tHostStepKind kHostSteps[] = {
    {"rig", 1, 1, "", "rig NAME", "build a simulated board part and park its primitives as a driver would"},
    {"write", 2, 2, "values timeout", "write SUP SETS values=V,... [timeout=MS]",
     "the stream side writes SETS sample sets of 16-bit values to SUP's output stream"},
    {"read", 2, 2, "channels timeout", "read SUP SCANS channels=N [timeout=MS]",
     "the stream side reads SCANS scans of N 16-bit channels (or records) from SUP's input stream"},
    {"process", 1, 1, "", "process ID", "the steps after it run in the context of process ID"},
    {"wait", 1, 1, "", "wait MS", "lets MS milliseconds pass (of the virtual clock where a rig made it virtual)"},
    {"map", 2, 2, "out", "map SUP CODE out=BYTES",
     "control CODE on SUP with an out block; prints the mappings it wrote and the calling process"},
    {"unmap", 2, 2, "", "unmap SUP CODE", "control CODE on SUP; prints the calling process's live mappings"},
    {"count", 1, 1, "", "count SUP", "code 258 on SUP: prints the generated-sample count and the status"},
    {"lines", 1, 1, "pfi", "lines PORT0 [pfi=PFI]",
     "the outside drives the rig's undriven port-0 (and PFI) lines to these levels, as change detection sees them"},
    {"samples", 2, 2, "timeout", "samples SUP COUNT [timeout=MS]",
     "the stream side reads COUNT change-detection samples from SUP's stream; prints each"},
    {"cue", 1, 2, "", "cue WHAT [SUP]",
     "hands WHAT to the rigs: an event fired now from its own thread (source9, dataMoved), or what to show (endpoint SUP)"},
    {"route", 2, 2, "", "route SRC DST",
     "on a driver-loaded board (--driver): routes SRC to DST through the running routing pool; undone at teardown"},
    {"driver", 1, 1, "in", "driver CODE [in=TYPE:VALUE,...]",
     "on a driver-loaded board (--driver): driver command CODE, with the in block given as control's; prints its "
     "status, the pool's entries and the runtime resources live and destroyed since the load"},
    {"fault", 1, 1, "", "fault NAME",
     "on a USB board's loaded driver: NAME (lost-link, reset-fails, reboot) befalls the board's link now"},
    {"mendPort", 0, 0, "", "mendPort",
     "on a USB board's loaded driver: the port's resets work again; the port is reset when the driver asks"},
};

}  // namespace

// The rows have static storage, so the span and the row pointers from findHostStepKind stay valid
// for the whole program.
std::span<const tHostStepKind> hostStepKinds() { return kHostSteps; }

const tHostStepKind* findHostStepKind(std::string_view verb) {
  for (const tHostStepKind& kind : kHostSteps)
    if (verb == kind.verb) return &kind;
  return nullptr;
}

// The word is split at its first '=', so `in=a=b` gives key `in` and value `a=b`. If a key is
// repeated the first one wins, and `value` is left untouched when the key is absent.
bool stepSetting(const nTaskHarness::tStep& step, std::string_view key, std::string& value) {
  for (const std::string& word : step.arguments) {
    const size_t equals = word.find('=');
    if (equals != std::string::npos && std::string_view(word).substr(0, equals) == key) {
      value = word.substr(equals + 1);
      return true;
    }
  }
  return false;
}

// An '=' anywhere makes a word a setting, so a plain argument can never contain one.
std::vector<std::string> plainArguments(const nTaskHarness::tStep& step) {
  std::vector<std::string> plain;
  for (const std::string& word : step.arguments)
    if (word.find('=') == std::string::npos) plain.push_back(word);
  return plain;
}

bool parseTaskScript(std::string_view text, const std::string& origin, tTaskScript& script, tHostError& error,
                     const nTaskHarness::tScriptLimits& limits) {
  tTextRefusal parse(kSource, origin, error);
  std::vector<nTaskHarness::tStep> steps;
  nTaskHarness::tScriptError lexical;
  // The harness parser's code, line and message are passed on, now tied to this script's origin.
  if (nTaskHarness::parseTaskScript(text, steps, lexical, limits) != 0)
    return parse.refuse(lexical.code, __LINE__, lexical.line, lexical.message);
  if (steps.empty()) return parse.refuse(kErrMissingObject, __LINE__, 1, "the script has no step");
  for (const nTaskHarness::tStep& step : steps) {
    // The host's table is asked first, so a host kind would hide a harness verb of the same name.
    const tHostStepKind* host = findHostStepKind(step.verb);
    if (host == nullptr) {
      const auto& own = nTaskHarness::tTaskHarness::ownVerbs();
      bool known = false;
      for (const std::string& verb : own) known = known || verb == step.verb;
      if (!known) return parse.refuse(kErrInvalidArgument, __LINE__, step.line, "no step " + quoteText(step.verb));
      continue;
    }
    const std::vector<std::string> plain = plainArguments(step);
    // Settings do not count here: `write SUP 4 values=1,2 timeout=50` has two plain arguments,
    // which is what its row asks for.
    if (plain.size() < host->leastArguments || plain.size() > host->mostArguments)
      return parse.refuse(kErrInvalidArgument, __LINE__, step.line, std::string("usage: ") + host->usage);
    for (const std::string& word : step.arguments) {
      const size_t equals = word.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = word.substr(0, equals);
      bool takes = false;
      std::string_view keys = host->keys;
      while (!keys.empty()) {
        const size_t space = keys.find(' ');
        // Whole keys are compared, one per turn. For "values timeout" the first space is at 6, so
        // "values" is tested, seven characters are dropped and "timeout" is tested as the last
        // key. A row with an empty key list skips the loop and so accepts no setting.
        takes = takes || keys.substr(0, space) == key;
        if (space == std::string_view::npos) break;
        keys.remove_prefix(space + 1);
      }
      // An empty value is refused with the same message as an unknown key: in `timeout=` the '='
      // is at 7 and the word is 8 long.
      if (!takes || equals + 1 == word.size())
        return parse.refuse(kErrInvalidArgument, __LINE__, step.line,
                            std::string("`") + host->verb + "` takes no setting " + quoteText(key));
    }
  }
  script.origin = origin;
  script.steps = std::move(steps);
  return true;
}

bool readTaskScript(const std::string& path, tTaskScript& script, tHostError& error,
                    const nTaskHarness::tScriptLimits& limits) {
  std::string text;
  // The read cap comes from the same limits the parser gets, so a caller that passes its own
  // limits changes both.
  if (!readBounded(path, limits.maxBytes, "task script", text, error)) return false;
  return parseTaskScript(text, path, script, error, limits);
}

bool shippedScriptPath(std::string_view name, const std::string& folder, std::string& path) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    // Capitals are refused too. Since '/' and '.' cannot pass, the name cannot lead out of
    // `folder`: `quick-look` in `tasks` becomes `tasks/quick-look.task`. Whether that file exists
    // is not checked here.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  path = folder + "/" + std::string(name) + ".task";
  return true;
}

}  // namespace nVqtess
