// The host's task-script parser over arbitrary text: a refusal names the
// script; a script it takes starts with `task`, stays within the caps, and
// every setting of every step is one its step takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "taskScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nVqtess::tTaskScriptLimits limits;
  limits.fileBytes = 4096;
  limits.lineBytes = 96;
  limits.steps = 24;
  limits.wordsPerLine = 8;
  limits.wordBytes = 24;

  nVqtess::tTaskScript script;
  nVqtess::tHostError error;
  if (!nVqtess::parseTaskScript(text, "fuzz", script, error, limits)) {
    if (error.code >= 0 || error.what.rfind("fuzz:", 0) != 0 || !script.steps.empty()) std::abort();
    return 0;
  }
  if (script.steps.empty() || script.steps.size() > limits.steps || script.steps.front().step != "task") std::abort();
  uint32_t line = 0;
  for (const nVqtess::tTaskStep& step : script.steps) {
    if (step.line <= line) std::abort();  // steps in script order, one a line
    line = step.line;
    if (1 + step.operands.size() + step.settings.size() > limits.wordsPerLine) std::abort();
    for (const nVqtess::tTaskSetting& setting : step.settings) {
      if (setting.key.empty() || setting.value.empty() || step.setting(setting.key) != &setting.value) std::abort();
    }
  }
  const nVqtess::tTaskStep* first = nVqtess::firstStepNotRunnable(script);
  if (first != nullptr && (first->step == "task" || first->step == "board")) std::abort();
  return 0;
}
