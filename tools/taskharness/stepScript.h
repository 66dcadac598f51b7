// Task scripts as lines: one step a line, words separated by blanks, the
// first word the verb; '#' starts a comment; blank lines are skipped. A
// script is outside input: every cap is checked before the text is used,
// and a message quotes at most 64 characters of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nTaskHarness {

// One step: a verb and its arguments, and the script line it came from
// (0 for a step built in code).
struct tStep {
  std::string verb;
  std::vector<std::string> arguments;
  uint32_t line = 0;
};

struct tScriptLimits {
  size_t maxBytes = 64 * 1024;
  size_t maxLineBytes = 256;
  size_t maxSteps = 512;
  size_t maxWords = 16;
  size_t maxWordBytes = 64;
};

struct tScriptError {
  int32_t code = 0;  // kErrValueTooLarge for a cap, kErrInvalidArgument for text that is not the format
  uint32_t line = 0;
  std::string message;
};

// Appends the script's steps; on a refusal nothing is appended and the
// error says why. Returns the error's code (0 when the script was taken).
int32_t parseTaskScript(std::string_view text, std::vector<tStep>& steps, tScriptError& error,
                        const tScriptLimits& limits = {});

// At most 64 characters of outside text, for messages.
std::string quoteOutside(std::string_view text);

}  // namespace nTaskHarness
