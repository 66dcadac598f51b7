// The host's task-script parser over arbitrary text: a refusal names the
// script and keeps it empty; a script it takes stays within the caps, its
// steps come in line order, and every step is one of the harness's verbs
// or a host step kind with its argument count and settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "taskHarness.h"
#include "taskScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nTaskHarness::tScriptLimits limits;
  limits.maxBytes = 4096;
  limits.maxLineBytes = 96;
  limits.maxSteps = 24;
  limits.maxWords = 8;
  limits.maxWordBytes = 24;

  nVqtess::tTaskScript script;
  nVqtess::tHostError error;
  if (!nVqtess::parseTaskScript(text, "fuzz", script, error, limits)) {
    if (error.code >= 0 || error.what.rfind("fuzz:", 0) != 0 || !script.steps.empty()) std::abort();
    return 0;
  }
  if (script.steps.empty() || script.steps.size() > limits.maxSteps) std::abort();
  uint32_t line = 0;
  const auto& own = nTaskHarness::tTaskHarness::ownVerbs();
  for (const nTaskHarness::tStep& step : script.steps) {
    if (step.line <= line) std::abort();  // steps in script order, one a line
    line = step.line;
    if (1 + step.arguments.size() > limits.maxWords) std::abort();
    const nVqtess::tHostStepKind* host = nVqtess::findHostStepKind(step.verb);
    bool harnessVerb = false;
    for (const std::string& verb : own) harnessVerb = harnessVerb || verb == step.verb;
    if (host == nullptr && !harnessVerb) std::abort();
    if (host != nullptr) {
      const size_t plain = nVqtess::plainArguments(step).size();
      if (plain < host->leastArguments || plain > host->mostArguments) std::abort();
    }
  }
  return 0;
}
