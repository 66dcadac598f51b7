// The routing side of the module's load, for tests that register a board's
// routing: the topography and registrar classes registered with the broker
// from their lines of the static-initializer table, and the topographies'
// lock records open, for the life of the object.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "registry/routingLocks.h"
#include "testkit/moduleClasses.h"

namespace nTestKit {

// The explicit bound ties the list to kTopographyCount: an extra name does not compile, but a
// missing one leaves a null pointer from which routingClassNames would then build a std::string.
inline const char* const kTopographyNames[kTopographyCount] = {
    "nnotiblOnyx::tTopography",
    "nPXIQuartz::tTopography",
    "nPXIOnyx::tTopography",
    "nPXIGarnetSinglePFIPort::tTopography",
    "nPXIGarnetTwoPFIPort::tTopography",
    "nPXIBeryl::tTopography",
    "nTIBLQuartz::tTopography",
    "nTIBLOnyx::tTopography",
    "nTIBLGarnetSinglePFIPort::tTopography",
    "nEduLab::tTopography",
    "nusbnoTIBLQuartz::tTopography",
    "nusbTIBLQuartz::tTopography",
};

inline const char* const kRegistrarNames[] = {
    "nVQTESSL100::tQuartzPXIRoutableRegistrar",
    "nVQTESSL100::tQuartzTIBLRoutableRegistrar",
    "nVQTESSL100::tOnyxNoTIBLRoutableRegistrar",
    "nVQTESSL100::tOnyxPXIRoutableRegistrar",
    "nVQTESSL100::tOnyxTIBLRoutableRegistrar",
    "nVQTESSL100::tGarnetSinglePFIPortPXIRoutableRegistrar",
    "nVQTESSL100::tGarnetSinglePFIPortTIBLRoutableRegistrar",
    "nVQTESSL100::tGarnetTwoPFIPortPXIRoutableRegistrar",
    "nVQTESSL100::tBerylPXIRoutableRegistrar",
    "nVQTESSL100::tQuartzUSB_TIBLRoutableRegistrar",
    "nVQTESSL100::tQuartzUSBNoTIBLRoutableRegistrar",
    "nVQTESSL100::tEduLABRoutableRegistrar",
};

// Gives the topographies first, then the registrars, then one more registrar name that is in
// neither array: 12 + 12 + 1 = 25 names.
inline std::vector<std::string> routingClassNames() {
  std::vector<std::string> names(std::begin(kTopographyNames), std::end(kTopographyNames));
  names.insert(names.end(), std::begin(kRegistrarNames), std::end(kRegistrarNames));
  names.push_back("nVQTESSL100::iTesselRoutableRegistrar");
  return names;
}

class tRoutingClasses {
 public:
  // _classes is initialized before this body runs, so the classes are registered before the first
  // lock opens. All topography locks open before any component lock.
  tRoutingClasses() {
    for (uint32_t t = 0; t < kTopographyCount; ++t) openTopographyLock(topographyLockRecord(tTopographyIndex(t)));
    for (uint32_t t = 0; t < kTopographyCount; ++t) openComponentLock(componentLockRecord(tTopographyIndex(t)));
  }
  // Undoes the constructor in exact reverse. The body runs before _classes is destroyed, so the
  // locks close while the classes are still registered.
  ~tRoutingClasses() {
    // t is unsigned, so the test comes before the decrement: from 12 the body sees 11 down to 0,
    // then the loop ends.
    for (uint32_t t = kTopographyCount; t-- > 0;) closeComponentLock(componentLockRecord(tTopographyIndex(t)));
    for (uint32_t t = kTopographyCount; t-- > 0;) closeTopographyLock(topographyLockRecord(tTopographyIndex(t)));
  }
  // A copy would close the same lock records a second time when destroyed.
  tRoutingClasses(const tRoutingClasses&) = delete;
  tRoutingClasses& operator=(const tRoutingClasses&) = delete;

 private:
  tModuleClasses _classes{routingClassNames()};
};

}  // namespace nTestKit
