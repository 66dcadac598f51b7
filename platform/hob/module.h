// Platform layer stand-in: what a module of the driver stack registers with
// the platform layer, and the platform calls around loading it: readiness,
// version compare, the package event log, module registration and the
// platform's own event log. Tests script each answer through
// nPlatformHarness (not ready, too old, registration refused) and read back
// what the module did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hob/version.h"
#include "kernel/guid.h"
#include "kernel/registry.h"
#include "kernel/types.h"

using tSSMainEntry = int32_t (*)(int32_t reason);

// The identity record a package block points at.
struct tModuleIdentity {
  uint32_t constant;      // 7
  uint32_t zero;
  const char* moduleTag;  // the component name every status of the module carries
  GUID guid;
};
static_assert(offsetof(tModuleIdentity, moduleTag) == 0x08);
static_assert(offsetof(tModuleIdentity, guid) == 0x10);
static_assert(sizeof(tModuleIdentity) == 0x20);

// The package block: the platform reads it at these offsets.
struct tModulePackage {
  uint64_t platformWord000;
  const tModuleIdentity* identity;
  uint64_t platformWord010;
  UNICODE_STRING registryPath;
  WCHAR registryPathBuffer[260];
  uint32_t reserved230;
  uint32_t wdmWrapperLoadState;
  uint32_t legacyWrapperLoadState;
  uint32_t platformWord23C;
  uint32_t platformWord240;
  uint8_t reserved244[12];
  uint64_t platformWord250;
};
static_assert(offsetof(tModulePackage, identity) == 0x008);
static_assert(offsetof(tModulePackage, registryPath) == 0x018);
static_assert(offsetof(tModulePackage, registryPathBuffer) == 0x028);
static_assert(offsetof(tModulePackage, wdmWrapperLoadState) == 0x234);
static_assert(offsetof(tModulePackage, legacyWrapperLoadState) == 0x238);
static_assert(offsetof(tModulePackage, platformWord23C) == 0x23C);
static_assert(offsetof(tModulePackage, platformWord240) == 0x240);
static_assert(offsetof(tModulePackage, platformWord250) == 0x250);

// The module record handed to registration.
struct _tLibModuleInfo {
  tModulePackage* package;
  const char* moduleName;
  tSSMainEntry ssMain;
  uint64_t reserved;
};
static_assert(offsetof(_tLibModuleInfo, moduleName) == 0x08);
static_assert(offsetof(_tLibModuleInfo, ssMain) == 0x10);
static_assert(sizeof(_tLibModuleInfo) == 0x20);

// Non-zero when the platform layer is ready for modules.
int32_t pkgIsVqhobkInitialized();

// Compares the platform layer's own version with what a module needs: the
// version the module was built against and the oldest platform it accepts.
// Negative when the platform is older than that oldest version, else 0.
int32_t hobCompareVersion(const tSSVersion& builtAgainst, const tSSVersion& oldestAccepted);

// One package event: code (0 load, 1 unload, 2 open, 3 cleanup), the module
// file, its build line, the name of its phase entry and the entry itself.
void pkgModulePackageEventLog(uint32_t event, const char* moduleFile, const char* buildLine, const char* entryName,
                              tSSMainEntry entry);

// Registration of a module record. Nothing happens on a negative status; a
// refusal leaves its code in the status.
void libRegisterModuleWithVQHOB(_tLibModuleInfo* module, int32_t& status);
void libUnregisterModuleWithVQHOB(_tLibModuleInfo* module, int32_t& status);

// The platform's event log: a source, a location text, a level, a prefix and
// a printf-style message.
void _hobLogEvent(const char* source, const char* location, uint32_t level, const char* prefix, const char* format,
                  ...) __attribute__((format(printf, 5, 6)));

namespace nPlatformHarness {

struct tPackageEvent {
  uint32_t event;
  std::string moduleFile;
  std::string buildLine;
  std::string entryName;
  tSSMainEntry entry;
};

struct tHobLogEntry {
  std::string source;
  std::string location;
  uint32_t level;
  std::string prefix;
  std::string message;
};

struct tHobCompareCall {
  uint32_t builtAgainst;
  uint32_t oldestAccepted;
};

class tHobModuleControl {
 public:
  // Back to a ready platform of the default version with nothing recorded
  // and nothing registered.
  static void reset();
  // Forgets what was recorded (events, log, compares), nothing else.
  static void clearRecords();

  static void setInitialized(bool ready);
  // The platform layer's own version (default 0x1901C005).
  static void setPlatformVersion(uint32_t version);
  // Registration answers with the code (0: accepts again).
  static void refuseRegistration(int32_t code);

  static const std::vector<tPackageEvent>& packageEvents();
  static const std::vector<tHobLogEntry>& logEntries();
  static const std::vector<tHobCompareCall>& compareCalls();
  // Registered module records, oldest first.
  static const std::vector<_tLibModuleInfo*>& registeredModules();
  static uint32_t registrations();
  static uint32_t unregistrations();
};

}  // namespace nPlatformHarness
