#include "taskScript.h"

#include <cstdio>

#include "boundedRead.h"
#include "support/statusCodes.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "taskScript";

constexpr uint8_t bit(tTaskKind kind) { return static_cast<uint8_t>(1u << static_cast<unsigned>(kind)); }
constexpr uint8_t kAll = 0;
constexpr uint8_t kInputs = bit(tTaskKind::kAI) | bit(tTaskKind::kDIO) | bit(tTaskKind::kBulk);
constexpr uint8_t kOutputs = bit(tTaskKind::kAO) | bit(tTaskKind::kDIO) | bit(tTaskKind::kBulk);
constexpr uint8_t kTimed = bit(tTaskKind::kAI) | bit(tTaskKind::kAO) | bit(tTaskKind::kDIO);

constexpr tTaskStepSyntax kSteps[] = {
    {"task", 1, kAll, "", "the task's kind (ai, ao, dio, bulk); the script's first step"},
    {"board", 1, kAll, "", "the board it runs on, by device name (default: the one --board selects)"},
    {"channel", 1, kAll, "min max terminal direction bytes", "a channel of the task: ai0, ao1, port0/line3, ep1"},
    {"timing", 0, kTimed, "rate samples mode clock", "the sample clock: rate in Hz, samples per channel, finite or continuous"},
    {"trigger", 1, kTimed, "source edge level pretrigger", "the start or reference trigger"},
    {"start", 0, kAll, "", "start the task"},
    {"write", 0, kOutputs, "values bytes pattern", "write samples (comma-separated values) or bytes"},
    {"read", 0, kInputs, "samples bytes timeout", "read what the task acquired"},
    {"wait", 0, kAll, "until timeout", "wait until the task is done, or for a time"},
    {"expect", 0, kAll, "samples bytes values min max status",
     "check what was read or done; the first check that fails ends the script"},
    {"stop", 0, kAll, "", "stop the task"},
};

constexpr const char* kKindNames[] = {"ai", "ao", "dio", "bulk"};
constexpr const char* kTriggers[] = {"start", "reference"};

const tTaskStepSyntax* findStep(std::string_view name) {
  for (const tTaskStepSyntax& syntax : kSteps) {
    if (name == syntax.step) return &syntax;
  }
  return nullptr;
}

bool takesKey(const tTaskStepSyntax& syntax, std::string_view key) {
  std::string_view keys = syntax.keys;
  while (!keys.empty()) {
    const size_t space = keys.find(' ');
    if (keys.substr(0, space) == key) return true;
    if (space == std::string_view::npos) break;
    keys.remove_prefix(space + 1);
  }
  return false;
}

bool isKeyText(std::string_view key) {
  if (key.empty() || key[0] < 'a' || key[0] > 'z') return false;
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

}  // namespace

const char* taskKindName(tTaskKind kind) {
  const unsigned index = static_cast<unsigned>(kind);
  return index < 4 ? kKindNames[index] : "?";
}

const std::string* tTaskStep::setting(std::string_view key) const {
  for (const tTaskSetting& s : settings) {
    if (s.key == key) return &s.value;
  }
  return nullptr;
}

std::span<const tTaskStepSyntax> taskStepSyntax() { return kSteps; }

bool parseTaskScript(std::string_view text, const std::string& origin, tTaskScript& script, tHostError& error,
                     const tTaskScriptLimits& limits) {
  tTextRefusal parse(kSource, origin, error);
  if (text.size() > limits.fileBytes) {
    return parse.refuse(kErrValueTooLarge, __LINE__, 1,
                        "the script is larger than " + std::to_string(limits.fileBytes) + " bytes");
  }
  tTaskScript parsed;
  bool sawTask = false;
  bool sawBoard = false;
  uint32_t number = 0;
  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    ++number;
    if (line.size() > limits.lineBytes) {
      return parse.refuse(kErrValueTooLarge, __LINE__, number,
                          "line longer than " + std::to_string(limits.lineBytes) + " bytes");
    }
    for (size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if ((c < 0x20 && c != '\t' && c != '\r') || c >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", c);
        return parse.refuse(kErrInvalidArgument, __LINE__, number,
                            std::string("byte ") + hex + " at column " + std::to_string(i + 1) +
                                " is not plain text");
      }
    }
    line = line.substr(0, line.find('#'));

    // Words are separated by spaces and tabs.
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
      const size_t begin = line.find_first_not_of(" \t\r", at);
      if (begin == std::string_view::npos) break;
      size_t stop = line.find_first_of(" \t\r", begin);
      if (stop == std::string_view::npos) stop = line.size();
      if (words.size() == limits.wordsPerLine) {
        return parse.refuse(kErrValueTooLarge, __LINE__, number,
                            "more than " + std::to_string(limits.wordsPerLine) + " words on a line");
      }
      if (stop - begin > limits.wordBytes) {
        return parse.refuse(kErrValueTooLarge, __LINE__, number,
                            "a word longer than " + std::to_string(limits.wordBytes) + " characters");
      }
      words.push_back(line.substr(begin, stop - begin));
      at = stop;
    }
    if (words.empty()) continue;

    const tTaskStepSyntax* syntax = findStep(words[0]);
    if (syntax == nullptr) return parse.refuse(kErrInvalidArgument, __LINE__, number, "no step " + quoteText(std::string(words[0])));
    const std::string_view name = syntax->step;
    if (!sawTask && name != "task") {
      return parse.refuse(kErrInvalidArgument, __LINE__, number, "the first step is `task KIND`");
    }
    if (sawTask && name == "task") return parse.refuse(kErrInvalidArgument, __LINE__, number, "a second `task`");
    if (name == "board" && (sawBoard || parsed.steps.size() != 1)) {
      return parse.refuse(kErrInvalidArgument, __LINE__, number, "`board` comes once, right after `task`");
    }
    if (parsed.steps.size() == limits.steps) {
      return parse.refuse(kErrValueTooLarge, __LINE__, number,
                          "more than " + std::to_string(limits.steps) + " steps");
    }

    tTaskStep step;
    step.line = number;
    step.step = syntax->step;
    for (size_t w = 1; w < words.size(); ++w) {
      const std::string_view word = words[w];
      const size_t equals = word.find('=');
      if (equals == std::string_view::npos) {
        if (!step.settings.empty()) {
          return parse.refuse(kErrInvalidArgument, __LINE__, number,
                              "operand " + quoteText(std::string(word)) + " after a setting");
        }
        step.operands.emplace_back(word);
        continue;
      }
      const std::string_view key = word.substr(0, equals);
      const std::string_view value = word.substr(equals + 1);
      if (!isKeyText(key) || value.empty() || value.find('=') != std::string_view::npos) {
        return parse.refuse(kErrInvalidArgument, __LINE__, number,
                            "a setting is key=value: " + quoteText(std::string(word)));
      }
      if (!takesKey(*syntax, key)) {
        return parse.refuse(kErrInvalidArgument, __LINE__, number,
                            std::string("`") + syntax->step + "` takes no setting " + quoteText(std::string(key)));
      }
      if (step.setting(key) != nullptr) {
        return parse.refuse(kErrInvalidArgument, __LINE__, number, "setting " + quoteText(std::string(key)) + " given twice");
      }
      step.settings.push_back({std::string(key), std::string(value)});
    }
    if (step.operands.size() != syntax->operands) {
      return parse.refuse(kErrInvalidArgument, __LINE__, number,
                          std::string("`") + syntax->step + "` takes " + std::to_string(syntax->operands) +
                              (syntax->operands == 1 ? " operand" : " operands") + ", not " +
                              std::to_string(step.operands.size()));
    }

    if (name == "task") {
      bool known = false;
      for (unsigned k = 0; k < 4; ++k) {
        if (step.operands[0] == kKindNames[k]) {
          parsed.kind = static_cast<tTaskKind>(k);
          known = true;
        }
      }
      if (!known) {
        return parse.refuse(kErrInvalidArgument, __LINE__, number,
                            "no task kind " + quoteText(step.operands[0]) + " (ai, ao, dio, bulk)");
      }
      sawTask = true;
    } else if (syntax->kinds != kAll && (syntax->kinds & bit(parsed.kind)) == 0) {
      return parse.refuse(kErrInvalidArgument, __LINE__, number,
                          std::string("`") + syntax->step + "` is no step of " + taskKindName(parsed.kind) + " tasks");
    }
    if (name == "board") {
      parsed.board = step.operands[0];
      sawBoard = true;
    }
    if (name == "trigger" && step.operands[0] != kTriggers[0] && step.operands[0] != kTriggers[1]) {
      return parse.refuse(kErrInvalidArgument, __LINE__, number,
                          "no trigger " + quoteText(step.operands[0]) + " (start, reference)");
    }
    parsed.steps.push_back(std::move(step));
  }
  if (!sawTask) return parse.refuse(kErrMissingObject, __LINE__, number == 0 ? 1 : number, "no `task KIND` step");
  script = std::move(parsed);
  return true;
}

bool readTaskScript(const std::string& path, tTaskScript& script, tHostError& error,
                    const tTaskScriptLimits& limits) {
  std::string text;
  if (!readBounded(path, limits.fileBytes, "task script", text, error)) return false;
  return parseTaskScript(text, path, script, error, limits);
}

const tTaskStep* firstStepNotRunnable(const tTaskScript& script) {
  for (const tTaskStep& step : script.steps) {
    if (step.step != "task" && step.step != "board") return &step;
  }
  return nullptr;
}

}  // namespace nVqtess
