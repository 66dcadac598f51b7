/*
 * Supplies the module's two version bounds and tests a caller's desired range against them.
 * compareVersion passes when the desired range overlaps the span from oldest compatible to
 * current, so the caller's range need not lie wholly inside it. The status is settled first; the
 * version texts are formatted and traced only after a failure.
 */
#include "package/windows/version.h"

#include "status/tTrace.h"
#include "support/status.h"

namespace nVQTESSL100 {

namespace {
// The check site of a failing range, as the status module traces it.
constexpr const char* kCheckSource = "version";
constexpr uint32_t kCheckLineNamedCaller = 117;
constexpr uint32_t kCheckLineUnnamedCaller = 105;
}  // namespace

tSSVersion getCurrentVersion(int32_t&) { return tSSVersion(kCurrentVersion); }

tSSVersion getOldestCompatibleVersion(int32_t&) { return tSSVersion(kOldestCompatibleVersion); }

void compareVersion(const tSSVersion& desiredMaximum, const tSSVersion& desiredMinimum, int32_t& status,
                    const char* component) {
  if (status < 0) return;
  const uint32_t maximum = desiredMaximum.getValue();
  const uint32_t minimum = desiredMinimum.getValue();
  int32_t answer = 0;
  // A reversed range is refused before either bound is consulted. With maximum and minimum both
  // 0x01000000 the maximum lies below 0x02004000 and the answer is too old; minimum 0x01000000
  // with maximum 0x03000000 passes, since the ranges overlap.
  if (maximum < minimum) {
    answer = kErrInvalidArgument;
  } else if (maximum < kOldestCompatibleVersion) {
    answer = kErrVersionTooOld;
  } else if (minimum > kCurrentVersion) {
    answer = kErrVersionTooNew;
  }
  // An error has already returned above, so the status is 0 or a warning here. A held warning of 5
  // stays 5 when the answer is 0, but a failing answer replaces it.
  if (!(status > 0 && answer >= 0)) status = answer;
  if (status >= 0) return;

  char maximumText[tSSVersion::kTextSize];
  char minimumText[tSSVersion::kTextSize];
  char oldestText[tSSVersion::kTextSize];
  char currentText[tSSVersion::kTextSize];
  desiredMaximum.toString(maximumText);
  desiredMinimum.toString(minimumText);
  tSSVersion(kOldestCompatibleVersion).toString(oldestText);
  tSSVersion(kCurrentVersion).toString(currentText);

  const nVQVTRQ::tCheckSite site{nVQVTRQ::tCheckKind::kWarning, kModuleComponent, kCheckSource,
                                 component != nullptr ? kCheckLineNamedCaller : kCheckLineUnnamedCaller,
                                 "CHECK(hobStatusIsNonfatal(status))"};
  // Leaving here skips only the trace; the caller still gets the error in its status.
  if (!nVQVTRQ::evalCheck(site)) return;
  nVQVTRQ::notificationAction(site);
  nVQVTRQ::continuationAction(site);
  nVQVTRQ::tTrace& trace = nVQVTRQ::tTrace::getInstance().putPrefix(site.component, site.file, site.line);
  if (component != nullptr) {
    trace.putf(
        "version check failed with status = %d. Component '%s' desires the range %s - %s however the installed "
        "range is %s - %s",
        status, component, minimumText, maximumText, oldestText, currentText);
  } else {
    trace.putf(
        "version check failed with status = %d. The calling component desires the range %s - %s however the "
        "installed range is %s - %s",
        status, minimumText, maximumText, oldestText, currentText);
  }
  trace.endl();
}

}  // namespace nVQTESSL100
