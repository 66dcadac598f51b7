// version-check MIN MAX: the module's answer to a component that wants an
// interface version in [MIN, MAX], and what it traced. Exit code 0 when the
// range is served, 1 when not.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../command.h"
#include "hob/version.h"
#include "package/windows/version.h"
#include "status/tTrace.h"

namespace nVqtess {
namespace {

// A version as text ("25.0.1f5") or as its 32-bit value ("0x1901C005").
bool parseVersion(const std::string& text, tSSVersion& version) {
  if (tSSVersion::fromString(text.c_str(), version)) return true;
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return false;
  version = tSSVersion(static_cast<uint32_t>(value));
  return true;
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
      return parseVersion(text, parsed) ? std::string() : "not a version: " + text;
    };
    command.add_option("MIN", _minimum, "oldest version wanted")->required()->check(version);
    command.add_option("MAX", _maximum, "newest version wanted")->required()->check(version);
    command.add_option("-c,--component", _component, "the asking component's name (none: anonymous)");
  }

  int run(tContext&) override {
    tSSVersion minimum;
    tSSVersion maximum;
    parseVersion(_minimum, minimum);
    parseVersion(_maximum, maximum);
    nVQVTRQ::tTrace& trace = nVQVTRQ::tTrace::getInstance();
    trace.clear();
    int32_t status = 0;
    nVQTESSL100::compareVersion(maximum, minimum, status, _component.empty() ? nullptr : _component.c_str());

    char minimumText[tSSVersion::kTextSize];
    char maximumText[tSSVersion::kTextSize];
    minimum.toString(minimumText);
    maximum.toString(maximumText);
    std::printf("compareVersion(max %s = 0x%08X, min %s = 0x%08X): status %d\n", maximumText, maximum.getValue(),
                minimumText, minimum.getValue(), status);
    if (!trace.text().empty()) std::printf("trace:\n%s", trace.text().c_str());
    return status < 0 ? 1 : 0;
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
