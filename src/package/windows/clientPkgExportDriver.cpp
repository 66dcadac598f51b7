/*
 * Brings the module up and down for the kernel and for the WDM wrapper. DllInitialize builds the
 * static objects and then registers the module record; DllUnload unregisters it and then runs the
 * exit list. The load and unload phases of ssMain go through the same initializers and exit list,
 * without touching the registration. The record points to the package block, which points to the
 * identity, and all three are static because the platform layer reads them in place.
 */
#include "package/windows/clientPkgExportDriver.h"

#include <array>

#include "hob/print.h"
#include "package/windows/moduleLifetime.h"
#include "support/status.h"

namespace {

// --- build line ---------------------------------------------------------------

#if defined(__x86_64__)
#define VQ_BUILD_ARCHITECTURE "x64"
#elif defined(__aarch64__)
#define VQ_BUILD_ARCHITECTURE "arm64"
#else
#define VQ_BUILD_ARCHITECTURE "other"
#endif
#if defined(__clang__)
#define VQ_BUILD_TOOLS "clang"
#else
#define VQ_BUILD_TOOLS "gcc"
#endif
#if defined(NDEBUG)
#define VQ_BUILD_FLAVOUR "release"
#else
#define VQ_BUILD_FLAVOUR "debug"
#endif

constexpr const char kBuildDate[] = __DATE__;  // "Mmm dd yyyy"
constexpr const char kBuildTime[] = __TIME__;  // "hh:mm:ss"
constexpr const char kBuildTail[] = " vqtesslk/standin/" VQ_BUILD_ARCHITECTURE "/" VQ_BUILD_TOOLS "/" VQ_BUILD_FLAVOUR;

// Compares three letters at a time against the packed names: "Mar" matches at m = 2 and gives 3.
// An unknown name gives 0.
constexpr int monthOf(const char* date) {
  constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  for (int m = 0; m < 12; ++m) {
    if (kMonths[3 * m] == date[0] && kMonths[3 * m + 1] == date[1] && kMonths[3 * m + 2] == date[2]) return m + 1;
  }
  return 0;
}

// Version, space, date, space and time take 28 characters; sizeof the tail already counts its
// terminating null, which is the room for the one written last.
constexpr size_t kBuildLineSize = 8 + 1 + 10 + 1 + 8 + sizeof(kBuildTail);

constexpr std::array<char, kBuildLineSize> makeBuildLine() {
  std::array<char, kBuildLineSize> line{};
  size_t n = 0;
  for (const char* p = "25.0.1f5 "; *p != '\0'; ++p) line[n++] = *p;
  for (int i = 7; i < 11; ++i) line[n++] = kBuildDate[i];
  const int month = monthOf(kBuildDate);
  line[n++] = '/';
  line[n++] = static_cast<char>('0' + month / 10);
  line[n++] = static_cast<char>('0' + month % 10);
  line[n++] = '/';
  // __DATE__ pads a one-digit day with a space, so " 5" becomes "05" and the date keeps its ten
  // characters.
  line[n++] = kBuildDate[4] == ' ' ? '0' : kBuildDate[4];
  line[n++] = kBuildDate[5];
  line[n++] = ' ';
  for (int i = 0; i < 8; ++i) line[n++] = kBuildTime[i];
  for (const char* p = kBuildTail; *p != '\0'; ++p) line[n++] = *p;
  line[n] = '\0';
  return line;
}

// Being constexpr, this is evaluated while compiling: a part that outgrows kBuildLineSize stops
// the build instead of writing past the array.
constexpr std::array<char, kBuildLineSize> kBuildLine = makeBuildLine();

// --- the records the platform reads ------------------------------------------

// The module's GUID: fixed, the same in every build.
constexpr GUID kModuleGUID = {0x7A3C51E2, 0x9D04, 0x4B6F, {0x8E, 0x21, 0x5C, 0x90, 0x13, 0xA7, 0x64, 0xD8}};

const tModuleIdentity gIdentity = {7, 0, kModuleComponent, kModuleGUID};

tModulePackage gPackage = {1, &gIdentity, 0, {0, 0, nullptr}, {}, 0, 0, 0, 0, 0, {}, 1};

_tLibModuleInfo gModuleRecord = {&gPackage, nullptr, &ssMain, 0};

constexpr NTSTATUS kLoadRefused = kStatusDriverUnableToLoad;
constexpr uint32_t kPlatformBuiltAgainst = 0x1900C06C;
constexpr uint32_t kPlatformOldestAccepted = 0x02000000;

}  // namespace

_tLibModuleInfo& moduleRecord() { return gModuleRecord; }
tModulePackage& modulePackage() { return gPackage; }
const tModuleIdentity& moduleIdentity() { return gIdentity; }
const char* moduleBuildLine() { return kBuildLine.data(); }

void logPackageEvent(uint32_t phase) {
  pkgModulePackageEventLog(phase, kModuleFileName, moduleBuildLine(), kModulePhaseEntryName, &ssMain);
}

namespace {
// Builds the table when this is the first user; what a failed build ran is
// undone, so no half-built module is left behind.
bool runInitializersOrUnwind() {
  if (runStaticInitializers()) return true;
  runExitList();
  return false;
}
}  // namespace

NTSTATUS DllInitialize(const UNICODE_STRING* registryPath) {
  int32_t status = 0;
  if (pkgIsVqhobkInitialized() == 0) return kLoadRefused;
  if (hobCompareVersion(tSSVersion(kPlatformBuiltAgainst), tSSVersion(kPlatformOldestAccepted)) < 0) {
    ssprintf("VQ-HOB Version %u.%u or later required\n", 2u, 0u);
    return kLoadRefused;
  }
  logPackageEvent(kPhaseLoad);
  // The static objects must exist before registration hands the platform a record that carries the
  // ssMain pointer.
  if (!runInitializersOrUnwind()) return kLoadRefused;
  registerModule(registryPath, status);
  if (status < 0) {
    // Undoes the initializer step above, so that a refused load leaves nothing built.
    runExitList();
    return kLoadRefused;
  }
  return kStatusSuccess;
}

NTSTATUS DllUnload() {
  int32_t status = 0;
  // Unregistering comes before the exit list, while the static objects still exist. Its status is
  // not looked at: teardown goes on and success is returned either way.
  libUnregisterModuleWithVQHOB(&gModuleRecord, status);
  runExitList();
  // Needs only constant data and a function address, so it can still be logged after the exit list
  // has run.
  logPackageEvent(kPhaseUnload);
  return kStatusSuccess;
}

NTSTATUS DriverEntry(DRIVER_OBJECT*, const UNICODE_STRING*) { return kLoadRefused; }

int32_t ssMain(int32_t reason) {
  switch (reason) {
    case kPhaseLoad:
      // Each successful load phase adds a user and needs its own unload phase, or the static
      // objects stay up.
      return runInitializersOrUnwind() ? 0 : kLoadRefused;
    case kPhaseUnload:
      runExitList();
      return 0;
    default:
      return 0;
  }
}

void registerModule(const UNICODE_STRING* registryPath, int32_t& status) {
  if (status < 0) return;
  // RtlCopyUnicodeString needs the buffer and its capacity set first: it cuts a longer path to
  // MaximumLength without reporting it. The copy lives in the package block, so it does not depend
  // on the caller's string afterwards.
  gPackage.registryPath.Buffer = gPackage.registryPathBuffer;
  gPackage.registryPath.MaximumLength = sizeof gPackage.registryPathBuffer;
  gPackage.registryPath.Length = 0;
  RtlCopyUnicodeString(&gPackage.registryPath, registryPath);
  gModuleRecord.moduleName = gIdentity.moduleTag;
  libRegisterModuleWithVQHOB(&gModuleRecord, status);
}

void pkgSetLegacyWrapperLoadState(uint32_t state) {
  gPackage.legacyWrapperLoadState = state;
  // Only state 0 clears the two words; any other state leaves them as they are.
  if (state == 0) {
    gPackage.platformWord23C = 0;
    gPackage.platformWord240 = 0;
  }
}

int32_t pkgWDMWrapperCallSSMain(uint32_t reason) {
  logPackageEvent(reason);
  const int32_t status = gModuleRecord.ssMain(static_cast<int32_t>(reason));
  // Error codes have the top bit set, so 0xC000026C from a refused load is negative here and gets
  // logged before it is returned.
  if (status >= 0) return status;
  _hobLogEvent("ssKernelExportDriver", "package/windows/clientPkgExportDriver:124 - ", 10, "",
               "ssMain(%d) of %s failed with status %d\n", static_cast<int32_t>(reason),
               gModuleRecord.moduleName != nullptr ? gModuleRecord.moduleName : "", status);
  return status;
}
