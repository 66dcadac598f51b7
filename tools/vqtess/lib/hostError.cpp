/*
 * Builds host errors and turns them into the one failure line. Host refusals and module statuses
 * end up in the same tHostError, whose source text is put together by sourceText and taken apart
 * again by shownStatusName, so its two outer colons must stay. failureLine adds `what` as it
 * stands; outside text has to pass through shownText before it gets there.
 */
#include "hostError.h"

#include <cstdio>

#include "status/tStatus2.h"
#include "statusNames.h"

namespace nVqtess {

std::string sourceText(const char* component, const char* file, uint32_t line) {
  std::string text = component != nullptr && *component != '\0' ? component : "?";
  text += ':';
  text += file != nullptr && *file != '\0' ? file : "?";
  text += ':';
  text += std::to_string(line);
  return text;
}

tHostError hostError(int32_t code, const char* file, uint32_t line, std::string what) {
  return tHostError{code, sourceText(kHostComponent, file, line), std::move(what)};
}

// Only the origin is escaped here. A caller that puts a piece of the parsed text into `what` must
// escape it itself.
bool tTextRefusal::refuse(int32_t code, uint32_t sourceLine, uint32_t textLine, const std::string& what) {
  _error = hostError(code, _file, sourceLine, shownText(_origin) + ":" + std::to_string(textLine) + ": " + what);
  return false;
}

tHostError hostErrorOf(const tStatus2& status, std::string what) {
  const iStatus2Implementation* impl = status.getImplementation();
  // A status without an implementation has no recorded site, so its source reads "?:?:0".
  if (impl == nullptr) return tHostError{status.getCode(), sourceText(nullptr, nullptr, 0), std::move(what)};
  return tHostError{status.getCode(), sourceText(impl->getComponent(), impl->getFile(), impl->getLine()),
                    std::move(what)};
}

// The status's name as the failure line shows it: the name the raising
// site wrote where the module's sources tell it ("kErrChangeDetectionTimedOut,
// alias of kErrHWTSPWaitTimedOut"), else the code's name with its aliases.
std::string shownStatusName(const tHostError& error) {
  // The outer colons bound the file part, so a colon inside it does no harm: "vqtess:boardList:12"
  // has them at 6 and 16, which gives "boardList".
  const size_t first = error.source.find(':');
  const size_t last = error.source.rfind(':');
  if (first != std::string::npos && last > first) {
    const std::string site = error.source.substr(first + 1, last - first - 1);
    const char* code = statusName(error.code);
    if (const char* name = siteStatusName(error.code, site); name != nullptr && code != nullptr) {
      return std::string(name) + ", alias of " + code;
    }
  }
  return statusNameWithAliases(error.code);
}

std::string failureLine(const std::string& verb, const tHostError& error) {
  const std::string name = shownStatusName(error);
  std::string line = "vqtess: " + verb + ": status " + std::to_string(error.code) + " (" +
                     (!name.empty() ? name : "unnamed") + ") from " + error.source;
  if (!error.what.empty()) line += ": " + error.what;
  return line;
}

std::string shownText(const std::string& text, size_t limit, bool escapeQuotes) {
  std::string out;
  size_t shown = 0;
  for (unsigned char c : text) {
    // Tested before the character is added, so text of exactly `limit` characters gets no
    // ellipsis.
    if (shown == limit) {
      out += "\u2026";  // the ellipsis: the text goes on
      break;
    }
    // Works on bytes: a newline becomes \x0A and each byte of a UTF-8 character is escaped by
    // itself. The backslash is escaped even when quotes are kept, so a literal \x0A in the text
    // cannot pass for an escape.
    if (c >= 0x20 && c < 0x7F && (c != '"' || !escapeQuotes) && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
    // An escape counts as one character, so the result can be four times `limit` long, plus the
    // ellipsis.
    ++shown;
  }
  return out;
}

std::string quoteText(const std::string& text, size_t limit) { return "\"" + shownText(text, limit) + "\""; }

}  // namespace nVqtess
