// Names of parameterised cases, from what each case means, so that a case
// keeps its name from build to build and a failure says which case it was.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace nTestSupport {

// "commit undone by uncommit" -> "CommitUndoneByUncommit": words joined,
// each begun with a capital; anything but a letter or digit ends a word.
inline std::string caseName(std::string_view words) {
  std::string name;
  bool wordStart = true;
  for (const char c : words) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) == 0) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(u)) : c;
    wordStart = false;
  }
  return name.empty() ? "Unnamed" : name;
}

// Outside text as a case's name, every character kept: letters and digits
// as they are, the others spelt out (" 1" -> "TextSpace1", "" -> "Empty");
// the prefix keeps "0" from reading as a case's index.
inline std::string textCaseName(std::string_view text) {
  if (text.empty()) return "Empty";
  std::string name = "Text";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0) {
      name += c;
      continue;
    }
    switch (c) {
      case ' ': name += "Space"; break;
      case '-': name += "Minus"; break;
      case '+': name += "Plus"; break;
      case '.': name += "Dot"; break;
      default: name += "Char" + std::to_string(u); break;
    }
  }
  return name;
}

// The generator for a case type with a `name` of words.
struct tCaseNameOf {
  template <class tCase>
  std::string operator()(const testing::TestParamInfo<tCase>& info) const {
    return caseName(info.param.name);
  }
};

}  // namespace nTestSupport
