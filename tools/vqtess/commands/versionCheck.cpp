// version-check MIN MAX: the module's answer to a component that wants an
// interface version in [MIN, MAX], and what it traced.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../command.h"
#include "numbers.h"
#include "package/windows/version.h"
#include "status/tTrace.h"
#include "support/status.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "versionCheck";

// The version answer is a plain code: its source is the check-and-trace
// report the module made for it ("[component|file|line] ..."), when there is
// one.
std::string reportedSource(const std::string& trace) {
  const size_t open = trace.find('[');
  const size_t close = trace.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return sourceText(kModuleComponent, "version", 0);
  std::string site = trace.substr(open + 1, close - open - 1);
  for (char& c : site) {
    if (c == '|') c = ':';
  }
  return site;
}

class tVersionCheckCommand final : public tCommand {
 public:
  const char* name() const override { return "version-check"; }
  const char* description() const override {
    return "ask the module whether it serves interface versions MIN to MAX (\"25.0.1f5\" or 0x1901C005)";
  }

  void addOptions(CLI::App& command) override {
    auto version = [](const std::string& text) {
      tSSVersion parsed;
      return parseVersion(text, parsed) ? std::string() : "not a version: " + quoteText(text);
    };
    command.add_option("MIN", _minimum, "oldest version wanted")->required()->check(version);
    command.add_option("MAX", _maximum, "newest version wanted")->required()->check(version);
    command.add_option("-c,--component", _component, "the asking component's name (none: anonymous)");
  }

  tOutcome run(tContext&) override {
    tSSVersion minimum;
    tSSVersion maximum;
    parseVersion(_minimum, minimum);
    parseVersion(_maximum, maximum);
    // Reversed arguments ask for no range at all: the caller's mistake, not
    // the module's answer.
    if (maximum < minimum) {
      return tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                         "MIN " + formatVersion(minimum) + " is above MAX " +
                                             formatVersion(maximum) + ": the arguments are reversed"));
    }
    nVQVTRQ::tTrace& trace = nVQVTRQ::tTrace::getInstance();
    trace.clear();
    int32_t status = 0;
    nVQTESSL100::compareVersion(maximum, minimum, status, _component.empty() ? nullptr : _component.c_str());

    std::printf("compareVersion(max %s = 0x%08X, min %s = 0x%08X): status %d\n", formatVersion(maximum).c_str(),
                maximum.getValue(), formatVersion(minimum).c_str(), minimum.getValue(), status);
    if (!trace.text().empty()) std::printf("trace:\n%s", trace.text().c_str());
    if (status >= 0) return tOutcome::done();
    int32_t ignored = 0;
    return tOutcome::failed(tHostError{status, reportedSource(trace.text()),
                                       "the module serves " +
                                           formatVersion(nVQTESSL100::getOldestCompatibleVersion(ignored)) +
                                           " to " + formatVersion(nVQTESSL100::getCurrentVersion(ignored))});
  }

 private:
  std::string _minimum;
  std::string _maximum;
  std::string _component = "vqtess";
};

tVersionCheckCommand gVersionCheckCommand;
tCommandRegistration gRegistration(gVersionCheckCommand);

}  // namespace
}  // namespace nVqtess
