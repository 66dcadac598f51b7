// Status module stand-in: check-and-trace. Reports land in one process-wide
// trace that tests and the host program read back.
//
// Checks fail on any thread at once (three components checking versions
// while they start), so the trace is locked, and each thread builds its
// report line apart: a line reaches the trace whole, at its endl, never
// interleaved with another thread's.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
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

  // What has been traced so far, one report a line, followed by the calling
  // thread's line in progress. A copy: other threads may append meanwhile.
  std::string text() const;
  // Forgets every finished line and the calling thread's line in progress.
  void clear();
  // Silences every check (evalCheck answers false) while set.
  void setEnabled(bool enabled) { _enabled.store(enabled, std::memory_order_relaxed); }
  bool isEnabled() const { return _enabled.load(std::memory_order_relaxed); }

 private:
  mutable std::mutex _lock;
  std::string _text;
  std::atomic<bool> _enabled{true};
};

// Whether a failed check at this site is reported at all.
bool evalCheck(const tCheckSite& site);
// Run when a reported check fires: the notification and what follows it.
void notificationAction(const tCheckSite& site);
void continuationAction(const tCheckSite& site);

}  // namespace nVQVTRQ
