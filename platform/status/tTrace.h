// Status module stand-in: check-and-trace. Reports land in one process-wide
// trace that tests and the host program read back.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace nVQVTRQ {

enum class tCheckKind : int32_t { kInfo = 0, kWarning = 1, kError = 2 };

struct tCheckSite {
  tCheckKind kind;
  const char* component;
  const char* file;
  uint32_t line;
  const char* checkText;
};

class tTrace {
 public:
  static tTrace& getInstance();

  // "[component|file|line] " ahead of a report line.
  tTrace& putPrefix(const char* component, const char* file, uint32_t line);
  tTrace& putf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  tTrace& vputf(const char* format, va_list arguments);
  tTrace& endl();

  // What has been traced so far, one report a line.
  const std::string& text() const { return _text; }
  void clear() { _text.clear(); }
  // Silences every check (evalCheck answers false) while set.
  void setEnabled(bool enabled) { _enabled = enabled; }
  bool isEnabled() const { return _enabled; }

 private:
  std::string _text;
  bool _enabled = true;
};

// Whether a failed check at this site is reported at all.
bool evalCheck(const tCheckSite& site);
// Run when a reported check fires: the notification and what follows it.
void notificationAction(const tCheckSite& site);
void continuationAction(const tCheckSite& site);

}  // namespace nVQVTRQ
