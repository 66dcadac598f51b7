// Task scripts: whole AI, AO, DIO and bulk tasks written as a few readable
// lines that the task harness runs step by step (the format is described in
// tools/vqtess/tasks/README.md). A script is outside input: its size, line
// length, line count, words per line and word length are capped, and every
// step, operand and setting is checked against the vocabulary below before
// anything runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostError.h"

namespace nVqtess {

enum class tTaskKind : uint8_t { kAI, kAO, kDIO, kBulk };

// "ai", "ao", "dio", "bulk".
const char* taskKindName(tTaskKind kind);

struct tTaskSetting {
  std::string key;
  std::string value;
};

struct tTaskStep {
  uint32_t line = 0;  // in the script, from 1
  std::string step;   // "channel", "timing", ...
  std::vector<std::string> operands;
  std::vector<tTaskSetting> settings;

  // The setting's value, or null when the line does not give it.
  const std::string* setting(std::string_view key) const;
};

struct tTaskScript {
  tTaskKind kind = tTaskKind::kAI;
  std::string board;  // empty: the board --board selects
  std::vector<tTaskStep> steps;  // every step in order, `task` first
};

struct tTaskScriptLimits {
  size_t fileBytes = 64 * 1024;
  size_t lineBytes = 256;
  size_t steps = 512;
  size_t wordsPerLine = 16;
  size_t wordBytes = 64;
};

// What a step may say: its operand count, the kinds it belongs to and the
// settings it takes. One table serves the parser and the format's README.
struct tTaskStepSyntax {
  const char* step;
  uint8_t operands;      // exactly this many plain words after the step
  uint8_t kinds;         // bit per tTaskKind; 0: every kind
  const char* keys;      // the settings it takes, space-separated
  const char* meaning;
};
std::span<const tTaskStepSyntax> taskStepSyntax();

// On refusal the script is left as it was and the error names the line.
bool parseTaskScript(std::string_view text, const std::string& origin, tTaskScript& script, tHostError& error,
                     const tTaskScriptLimits& limits = tTaskScriptLimits{});
bool readTaskScript(const std::string& path, tTaskScript& script, tHostError& error,
                    const tTaskScriptLimits& limits = tTaskScriptLimits{});

// The first step the harness cannot run yet, or null when it can run all.
// Today it runs the declarations (`task`, `board`) and nothing else.
const tTaskStep* firstStepNotRunnable(const tTaskScript& script);

}  // namespace nVqtess
