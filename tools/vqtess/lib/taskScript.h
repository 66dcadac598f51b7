// Task scripts: a whole task as the task harness's step lines
// (tools/taskharness/stepScript.h, one format for the harness and the
// host), with the host's own step kinds beside the harness's: a simulated
// board part that parks its primitives (`rig`), the stream side's writes
// and reads, the calling process, the status-push mappings. The format is
// described in tools/vqtess/tasks/README.md. A script is outside input: the
// line parser's caps hold, and every step's verb and argument count is
// checked against the tables before anything runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostError.h"
#include "stepScript.h"

namespace nVqtess {

// One host step kind: its verb, how many plain arguments it takes, the
// settings (key=value words) it reads, and what it does. One row per kind;
// the runner (commands/task.cpp) has one handler per row.
struct tHostStepKind {
  const char* verb;
  uint8_t leastArguments;
  uint8_t mostArguments;
  const char* keys;  // space-separated
  const char* usage;
  const char* meaning;
};
std::span<const tHostStepKind> hostStepKinds();
const tHostStepKind* findHostStepKind(std::string_view verb);

struct tTaskScript {
  std::string origin;  // the path it was read from
  std::vector<nTaskHarness::tStep> steps;
};

// A step's key=value argument: true with its value, false when the step
// does not give it.
bool stepSetting(const nTaskHarness::tStep& step, std::string_view key, std::string& value);
// The step's plain arguments (the words without '=').
std::vector<std::string> plainArguments(const nTaskHarness::tStep& step);

// The caps on a host's script: the line parser's, with a word as long as
// its line may be, so that an in block's value list (a field descriptor
// and its data, some twelve values) is one word. The line's cap still
// bounds everything a step carries.
inline constexpr nTaskHarness::tScriptLimits kHostScriptLimits = {64 * 1024, 256, 512, 16, 256};

// On refusal the script is left as it was and the error names the line.
bool parseTaskScript(std::string_view text, const std::string& origin, tTaskScript& script, tHostError& error,
                     const nTaskHarness::tScriptLimits& limits = kHostScriptLimits);
bool readTaskScript(const std::string& path, tTaskScript& script, tHostError& error,
                    const nTaskHarness::tScriptLimits& limits = kHostScriptLimits);

// A shipped script's name (letters, digits and '-', at most 32): its path
// in the folder of shipped scripts; false for anything else.
bool shippedScriptPath(std::string_view name, const std::string& folder, std::string& path);

}  // namespace nVqtess
