#include "status/tTrace.h"

#include <cstdio>

namespace nVQVTRQ {
namespace {

// The calling thread's report line until its endl. One trace exists, so one
// line per thread is enough.
std::string& pendingLine() {
  thread_local std::string line;
  return line;
}

}  // namespace

tTrace& tTrace::getInstance() {
  static tTrace instance;
  return instance;
}

tTrace& tTrace::putPrefix(const char* component, const char* file, uint32_t line) {
  return putf("[%s|%s|%u] ", component ? component : "", file ? file : "", static_cast<unsigned>(line));
}

tTrace& tTrace::putf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vputf(format, arguments);
  va_end(arguments);
  return *this;
}

tTrace& tTrace::vputf(const char* format, va_list arguments) {
  char buffer[1024];
  int n = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  if (n > 0) {
    pendingLine().append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
  }
  return *this;
}

tTrace& tTrace::endl() {
  std::string& line = pendingLine();
  line.push_back('\n');
  {
    std::lock_guard<std::mutex> guard(_lock);
    _text.append(line);
  }
  line.clear();
  return *this;
}

std::string tTrace::text() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _text + pendingLine();
}

void tTrace::clear() {
  pendingLine().clear();
  std::lock_guard<std::mutex> guard(_lock);
  _text.clear();
}

bool evalCheck(const tCheckSite&) { return tTrace::getInstance().isEnabled(); }

void notificationAction(const tCheckSite& site) {
  static const char* const kinds[] = {"info", "warning", "error"};
  int k = static_cast<int>(site.kind);
  tTrace::getInstance().putf("%s: %s ", (k >= 0 && k < 3) ? kinds[k] : "check", site.checkText ? site.checkText : "");
}

// A failed check never stops the caller in this build: the status carries it.
void continuationAction(const tCheckSite&) {}

}  // namespace nVQVTRQ
