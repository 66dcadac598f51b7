/*
 * Turns script text into steps in one pass: cut a line, drop its comment, split the rest into
 * words. Steps gather in a local list and reach the caller's vector only after the last line
 * passes, so a refusal midway leaves that vector as it was. Outside text enters a message only
 * through quoteOutside.
 */
#include "stepScript.h"

#include "support/statusCodes.h"

namespace nTaskHarness {

std::string quoteOutside(std::string_view text) {
  constexpr size_t kMax = 64;
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size() && i < kMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    quoted.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  if (text.size() > kMax) quoted += "...";
  quoted += "\"";
  return quoted;
}

int32_t parseTaskScript(std::string_view text, std::vector<tStep>& steps, tScriptError& error,
                        const tScriptLimits& limits) {
  auto refuse = [&](int32_t code, uint32_t line, std::string message) {
    error.code = code;
    error.line = line;
    error.message = std::move(message);
    return code;
  };
  if (text.size() > limits.maxBytes) {
    return refuse(kErrValueTooLarge, 0, "script longer than " + std::to_string(limits.maxBytes) + " bytes");
  }
  std::vector<tStep> parsed;
  uint32_t lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    ++lineNumber;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Without a final newline, end is text.size() and start lands one past it, which ends the
    // loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > limits.maxLineBytes) {
      return refuse(kErrValueTooLarge, lineNumber,
                    "line longer than " + std::to_string(limits.maxLineBytes) + " bytes: " + quoteOutside(line));
    }
    // Cut after the length check but before the character check: a long comment counts against
    // maxLineBytes, while non-ASCII bytes inside one are accepted.
    const size_t comment = line.find('#');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    tStep step;
    step.line = lineNumber;
    size_t i = 0;
    while (i < line.size()) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == ' ' || c == '\t') {
        ++i;
        continue;
      }
      size_t wordEnd = i;
      while (wordEnd < line.size() && line[wordEnd] != ' ' && line[wordEnd] != '\t') {
        const unsigned char w = static_cast<unsigned char>(line[wordEnd]);
        if (w < 0x20 || w >= 0x7F) {
          return refuse(kErrInvalidArgument, lineNumber,
                        "a character that is not printable text: " + quoteOutside(line));
        }
        ++wordEnd;
      }
      const std::string_view word = line.substr(i, wordEnd - i);
      if (word.size() > limits.maxWordBytes) {
        return refuse(kErrValueTooLarge, lineNumber,
                      "word longer than " + std::to_string(limits.maxWordBytes) + " characters: " + quoteOutside(word));
      }
      if (step.verb.empty()) {
        step.verb = std::string(word);
      } else {
        // The verb counts as a word, hence the + 1: with maxWords 16, a verb and 15 arguments pass
        // and the next argument is refused.
        if (step.arguments.size() + 1 >= limits.maxWords) {
          return refuse(kErrValueTooLarge, lineNumber,
                        "more than " + std::to_string(limits.maxWords) + " words: " + quoteOutside(line));
        }
        step.arguments.emplace_back(word);
      }
      i = wordEnd;
    }
    // Blank and comment-only lines advance lineNumber but do not count towards maxSteps.
    if (step.verb.empty()) continue;
    if (parsed.size() >= limits.maxSteps) {
      return refuse(kErrValueTooLarge, lineNumber, "more than " + std::to_string(limits.maxSteps) + " steps");
    }
    parsed.push_back(std::move(step));
  }
  for (tStep& step : parsed) steps.push_back(std::move(step));
  error = tScriptError{};
  return 0;
}

}  // namespace nTaskHarness
