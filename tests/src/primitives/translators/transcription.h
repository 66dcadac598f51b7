// The translators' tables as the block documentation writes them, parsed
// into what a test expects of every value: a second transcription, kept in
// the documentation's own words so that a slip in the module's segment
// tables (or in this transcription) shows as a disagreement.
//
// Rules: "0..63 except 29, 40, 61 =; 62 -> 40; 63 -> 29; 34..46 -> v - 2",
// applied in order (a later rule overrides an earlier one for its values).
// Refused: "29, 40, 61, >63".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nTranscription {

inline std::string trim(const std::string& text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  size_t b = text.find_last_not_of(' ');
  return text.substr(a, b - a + 1);
}

inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    size_t next = text.find(separator, at);
    parts.push_back(trim(text.substr(at, next == std::string::npos ? std::string::npos : next - at)));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return parts;
}

// "3", "0..17"; a refused list may also hold ">63" (everything above).
struct tRun {
  uint64_t first;
  uint64_t last;
};

inline tRun parseRun(const std::string& item) {
  if (item.rfind('>', 0) == 0) return {std::stoull(item.substr(1)) + 1, UINT32_MAX};
  size_t dots = item.find("..");
  if (dots == std::string::npos) return {std::stoull(item), std::stoull(item)};
  return {std::stoull(item.substr(0, dots)), std::stoull(item.substr(dots + 2))};
}

inline std::vector<tRun> parseRuns(const std::string& list) {
  std::vector<tRun> runs;
  for (const std::string& item : split(list, ',')) {
    if (!item.empty()) runs.push_back(parseRun(item));
  }
  return runs;
}

inline bool inRuns(const std::vector<tRun>& runs, uint64_t value) {
  for (const tRun& run : runs) {
    if (value >= run.first && value <= run.last) return true;
  }
  return false;
}

struct tTable {
  std::map<uint32_t, uint32_t> accepted;  // value -> code
  std::vector<tRun> refused;
  uint32_t highestNamed = 0;  // the largest value any rule or refusal names (bounded ones)
};

inline tTable parse(const std::string& rules, const std::string& refused) {
  tTable table;
  for (const std::string& rule : split(rules, ';')) {
    if (rule.empty()) continue;
    std::string values;
    std::string result;
    if (rule.back() == '=') {
      values = trim(rule.substr(0, rule.size() - 1));
    } else {
      size_t arrow = rule.find("->");
      values = trim(rule.substr(0, arrow));
      result = trim(rule.substr(arrow + 2));
    }
    std::vector<tRun> runs;
    std::vector<tRun> excepted;
    size_t except = values.find("except");
    if (except != std::string::npos) {
      runs = parseRuns(values.substr(0, except));
      excepted = parseRuns(values.substr(except + 6));
    } else {
      runs = parseRuns(values);
    }
    for (const tRun& run : runs) {
      for (uint64_t v = run.first; v <= run.last; ++v) {
        if (inRuns(excepted, v)) continue;
        uint32_t code = static_cast<uint32_t>(v);  // "=": unchanged
        if (!result.empty() && result[0] == 'v') {
          std::string offset = trim(result.substr(1));
          int64_t n = std::stoll(trim(offset.substr(1)));
          code = static_cast<uint32_t>(offset[0] == '-' ? int64_t(v) - n : int64_t(v) + n);
        } else if (!result.empty()) {
          code = static_cast<uint32_t>(std::stoul(result));
        }
        table.accepted[static_cast<uint32_t>(v)] = code;
        if (v > table.highestNamed) table.highestNamed = static_cast<uint32_t>(v);
      }
    }
  }
  table.refused = parseRuns(refused);
  for (const tRun& run : table.refused) {
    uint64_t bound = run.last == UINT32_MAX ? run.first : run.last;
    if (bound > table.highestNamed) table.highestNamed = static_cast<uint32_t>(bound);
  }
  return table;
}

}  // namespace nTranscription
