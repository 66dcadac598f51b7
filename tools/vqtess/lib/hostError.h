// What the host program reports when it refuses or fails something: a status
// code of the module's table, where it was raised, and one line of why.
// Host-side refusals (a board list, a task script, an argument) carry the
// host's component and the reporting file, as the module's own codes do.
#pragma once

#include <cstdint>
#include <string>

class tStatus2;

namespace nVqtess {

inline constexpr const char* kHostComponent = "vqtess";

struct tHostError {
  int32_t code = 0;
  std::string source;  // "component:file:line"
  std::string what;

  bool isSet() const { return code != 0; }
};

// A refusal raised by the host itself: `file` is the reporting file's name
// without its extension.
tHostError hostError(int32_t code, const char* file, uint32_t line, std::string what);

// How a parser of outside text (a board list, a task script) refuses it: the
// message names the text by its origin and the line at fault, the source is
// the parser's file and line. refuse() answers false, for `return`.
class tTextRefusal {
 public:
  tTextRefusal(const char* file, const std::string& origin, tHostError& error)
      : _file(file), _origin(origin), _error(error) {}

  bool refuse(int32_t code, uint32_t sourceLine, uint32_t textLine, const std::string& what);

 private:
  const char* _file;
  const std::string& _origin;
  tHostError& _error;
};

// A status the module filled: its code and the source it recorded.
tHostError hostErrorOf(const tStatus2& status, std::string what);

// "component:file:line" from its parts; a missing part reads "?".
std::string sourceText(const char* component, const char* file, uint32_t line);

// The one failure line every verb ends with on failure:
//   vqtess: VERB: status CODE (NAME) from SOURCE: WHAT
// A code that has no name in the status table reads "unnamed".
std::string failureLine(const std::string& verb, const tHostError& error);

// The longest piece of outside text a message shows.
inline constexpr size_t kShownTextLimit = 80;

// At most `limit` characters of outside text for a message, with anything
// unprintable (and the quote and backslash) shown as \xNN, so the text can
// never break the one failure line; longer text is cut and marked "…".
// A message that carries quoted text of its own keeps its quotes
// (escapeQuotes false).
std::string shownText(const std::string& text, size_t limit = kShownTextLimit, bool escapeQuotes = true);
// The same in double quotes.
std::string quoteText(const std::string& text, size_t limit = kShownTextLimit);

}  // namespace nVqtess
